#include "tools/aurelo-artwork/FaceArt.h"

#include "tools/aurelo-artwork/Canvas.h"
#include "tools/aurelo-artwork/Glyphs.h"
#include "tools/aurelo-artwork/Palette.h"

#include <vector>

namespace aurelo
{
// Drawn in the units of a 1058-pixel-high bitmap; the face bitmaps that are 1056
// high are drawn slightly smaller, so that every face lands on the same spot once
// the editor fits it to its height.
namespace
{
constexpr float frameHeight = 1058.0f;
constexpr int sizes[FaceArt::count][2] = { { 412, 1058 }, { 412, 1056 }, { 470, 1056 }, { 468, 1056 },
                                           { 470, 1056 }, { 434, 1056 }, { 526, 1058 } };

const juce::Point<float> jawPivot (175.0f, 400.0f);
const juce::Point<float> neckPivot (150.0f, 660.0f);

using Points = std::vector<juce::Point<float>>;

juce::Point<float> rotated (juce::Point<float> p, juce::Point<float> pivot, float degrees)
{
    return p.transformedBy (juce::AffineTransform::rotation (juce::degreesToRadians (degrees), pivot.x, pivot.y));
}

juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }
} // namespace

struct FaceArt::Expression
{
    float jaw;    // degrees the jaw has dropped
    float tilt;   // degrees the head leans back
    float brow;   // how far the brow has lifted
    int arcs;     // rings of voice in front of the mouth
    float glow;   // strength of the rim light
};

namespace
{
const FaceArt::Expression expressions[FaceArt::count] = {
    { 0.0f, 0.0f, 0.0f, 0, 0.35f },  { 2.5f, 0.8f, 1.5f, 0, 0.45f },  { 5.5f, 1.8f, 3.0f, 1, 0.55f },
    { 9.0f, 3.0f, 5.0f, 2, 0.65f },  { 12.5f, 4.2f, 7.0f, 3, 0.75f }, { 16.0f, 5.5f, 9.5f, 3, 0.85f },
    { 21.0f, 7.5f, 12.0f, 4, 1.0f },
};

// Every point of the head leans back about the neck; the lower face also turns
// about the jaw's hinge by the given share of the jaw's drop.
struct Pose
{
    const FaceArt::Expression& e;
    juce::Point<float> head (juce::Point<float> p, float jawShare = 0.0f, float tiltShare = 1.0f) const
    {
        return rotated (rotated (p, jawPivot, e.jaw * jawShare), neckPivot, -e.tilt * tiltShare);
    }
    Points head (const Points& points, float jawShare = 0.0f) const
    {
        Points out;
        for (auto p : points)
            out.push_back (head (p, jawShare));
        return out;
    }
};
} // namespace

juce::Path FaceArt::headShape (const Expression& e, juce::Path& profile, juce::Path& mouth)
{
    const Pose pose { e };

    // Crown, forehead, nose and upper lip: these only lean back with the head.
    const Points upper = pose.head (Points {
        { 0.0f, 92.0f }, { 60.0f, 58.0f }, { 140.0f, 44.0f }, { 214.0f, 58.0f }, { 266.0f, 100.0f }, { 298.0f, 158.0f },
        { 313.0f, 222.0f }, { 318.0f, 270.0f }, { 309.0f, 300.0f }, { 318.0f, 330.0f }, { 338.0f, 364.0f }, { 358.0f, 396.0f },
        { 364.0f, 408.0f }, { 354.0f, 420.0f }, { 334.0f, 425.0f }, { 322.0f, 430.0f }, { 325.0f, 445.0f }, { 334.0f, 457.0f },
        { 322.0f, 465.0f }, { 302.0f, 468.0f } });

    // Lower lip, chin and jaw turn with the jaw; the throat only partly.
    const Points lowerRest { { 302.0f, 471.0f }, { 327.0f, 477.0f }, { 330.0f, 490.0f }, { 316.0f, 502.0f },
                             { 320.0f, 522.0f }, { 313.0f, 546.0f }, { 288.0f, 561.0f }, { 244.0f, 572.0f } };
    Points lower;
    for (auto p : lowerRest)
        lower.push_back (pose.head (p, 1.0f));
    lower.push_back (pose.head ({ 218.0f, 592.0f }, 0.45f));
    lower.push_back (pose.head ({ 207.0f, 640.0f }, 0.1f, 0.6f));

    // Neck and chest stay put.
    const Points body { { 201.0f, 720.0f }, { 198.0f, 820.0f }, { 212.0f, 900.0f }, { 262.0f, 960.0f }, { 300.0f, 1010.0f },
                        { 318.0f, 1058.0f } };

    juce::Path front;
    Points all (upper);
    all.insert (all.end(), lower.begin(), lower.end());
    Glyphs::addSmoothCurve (front, upper, true);
    Points rest (lower);
    rest.insert (rest.end(), body.begin(), body.end());
    Glyphs::addSmoothCurve (front, rest, false);
    profile = front;

    juce::Path shape (front);
    shape.lineTo (0.0f, frameHeight);
    shape.closeSubPath();

    // The open mouth, between the upper lip and the dropped lower lip.
    mouth.clear();
    if (e.jaw > 0.0f)
    {
        Points opening { upper[17], upper[18], upper[19], lower[0], lower[1] };
        const auto inner = pose.head ({ 286.0f, 472.0f }, 0.5f);
        mouth.startNewSubPath (opening[0]);
        mouth.lineTo (opening[1]);
        mouth.lineTo (inner);
        mouth.lineTo (opening[4]);
        mouth.closeSubPath();
    }
    return shape;
}

juce::Image FaceArt::draw (int index)
{
    const auto& e = expressions[index];
    const Pose pose { e };
    const auto width = sizes[index][0], height = sizes[index][1];
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    Canvas canvas (image, juce::AffineTransform::scale ((float) height / frameHeight));

    juce::Path profile, mouth;
    const auto head = headShape (e, profile, mouth);

    // The figure: dark, warmer towards the light in front of it.
    canvas.fill (head, juce::ColourGradient (c (0xff150406), 40.0f, 0.0f, c (0xff4a1412), 340.0f, 0.0f, false));
    canvas.clipped (head, [&] {
        const auto light = pose.head ({ 300.0f, 380.0f });
        juce::ColourGradient warm (c (0xff8a2a18).withAlpha (0.55f), light.x, light.y, c (0xff8a2a18).withAlpha (0.0f), light.x - 230.0f,
                                   light.y, true);
        canvas.fill (head, warm);
    });

    // Hair: a dark mass over the crown and down the back, combed with amber strands.
    {
        juce::Path hair;
        Glyphs::addSmoothCurve (hair,
                                pose.head (Points { { 272.0f, 118.0f }, { 250.0f, 52.0f }, { 170.0f, 18.0f }, { 70.0f, 22.0f },
                                                    { 0.0f, 40.0f } }),
                                true);
        hair.lineTo (0.0f, 700.0f);
        Glyphs::addSmoothCurve (hair,
                                pose.head (Points { { 0.0f, 700.0f }, { 50.0f, 610.0f }, { 86.0f, 500.0f }, { 112.0f, 400.0f },
                                                    { 160.0f, 300.0f }, { 214.0f, 200.0f }, { 272.0f, 118.0f } }),
                                false);
        hair.closeSubPath();
        canvas.fill (hair, juce::ColourGradient (c (0xff1a0507), 0.0f, 300.0f, c (0xff33100e), 260.0f, 80.0f, false));
        for (int strand = 0; strand < 9; ++strand)
        {
            const auto t = (float) strand / 8.0f;
            juce::Path line;
            Glyphs::addSmoothCurve (line,
                                    pose.head (Points { { 262.0f - 30.0f * t, 112.0f + 10.0f * t },
                                                        { 200.0f - 70.0f * t, 70.0f + 60.0f * t },
                                                        { 120.0f - 80.0f * t, 110.0f + 150.0f * t },
                                                        { 70.0f - 60.0f * t, 260.0f + 230.0f * t },
                                                        { 40.0f - 40.0f * t, 420.0f + 240.0f * t } }),
                                    true);
            canvas.stroke (line, 2.2f, c (Palette::amber).withAlpha (0.14f + 0.16f * (1.0f - t)));
        }
    }

    // Rim light along the profile.
    juce::Path rim;
    juce::PathStrokeType (6.0f).createStrokedPath (rim, profile);
    canvas.shadow (rim, c (Palette::amber).withAlpha (0.6f * e.glow), 5.0f);
    canvas.stroke (profile, 4.2f, c (Palette::amberLight));
    canvas.stroke (profile, 1.6f, c (Palette::cream));

    // The mouth: a dark, warm opening between the lips, the upper teeth showing once
    // it is well open.
    if (! mouth.isEmpty())
    {
        const auto inner = mouth.getBounds();
        canvas.fill (mouth, juce::ColourGradient (c (0xff4a0a0c), inner.getRight(), inner.getY(), c (0xff120204), inner.getX(),
                                                  inner.getBottom(), false));
        if (e.jaw > 8.0f)
            canvas.clipped (mouth, [&] {
                juce::Path teeth;
                teeth.startNewSubPath (pose.head ({ 330.0f, 461.0f }));
                teeth.lineTo (pose.head ({ 306.0f, 469.0f }));
                canvas.stroke (teeth, 4.0f, c (Palette::cream).withAlpha (0.55f));
            });
    }

    // Features: closed eye with lashes, brow, nostril, ear, jaw line.
    const auto lift = e.brow;
    {
        juce::Path eye;
        Glyphs::addSmoothCurve (eye, pose.head (Points { { 262.0f, 294.0f }, { 280.0f, 303.0f }, { 300.0f, 298.0f } }), true);
        canvas.stroke (eye, 4.0f, c (Palette::amberLight).withAlpha (0.9f));
        for (int lash = 0; lash < 3; ++lash)
        {
            juce::Path l;
            const auto base = pose.head ({ 268.0f + 12.0f * (float) lash, 300.0f + (lash == 1 ? 2.0f : 0.0f) });
            l.startNewSubPath (base);
            l.lineTo (base + juce::Point<float> (-4.0f + 2.0f * (float) lash, 9.0f).rotatedAboutOrigin (juce::degreesToRadians (e.tilt)));
            canvas.stroke (l, 2.4f, c (Palette::amberLight).withAlpha (0.7f));
        }

        juce::Path brow;
        Glyphs::addSmoothCurve (brow,
                                pose.head (Points { { 254.0f, 270.0f - lift * 0.6f }, { 278.0f, 256.0f - lift * 1.2f },
                                                    { 306.0f, 262.0f - lift * 0.5f } }),
                                true);
        canvas.stroke (brow, 5.0f, c (Palette::amberLight).withAlpha (0.85f));

        juce::Path nostril;
        Glyphs::addSmoothCurve (nostril, pose.head (Points { { 322.0f, 410.0f }, { 332.0f, 419.0f }, { 344.0f, 416.0f } }), true);
        canvas.stroke (nostril, 2.6f, c (Palette::amberLight).withAlpha (0.6f));

        juce::Path ear;
        Glyphs::addSmoothCurve (ear,
                                pose.head (Points { { 150.0f, 350.0f }, { 172.0f, 344.0f }, { 184.0f, 372.0f }, { 176.0f, 404.0f },
                                                    { 160.0f, 418.0f } }),
                                true);
        canvas.stroke (ear, 3.0f, c (Palette::amberLight).withAlpha (0.45f));

        juce::Path jaw;
        Glyphs::addSmoothCurve (jaw,
                                Points { pose.head ({ 170.0f, 430.0f }, 0.6f), pose.head ({ 200.0f, 500.0f }, 0.9f),
                                         pose.head ({ 250.0f, 548.0f }, 1.0f) },
                                true);
        canvas.stroke (jaw, 2.4f, c (Palette::amberLight).withAlpha (0.28f));

        if (e.jaw > 10.0f) // strain in the neck at full voice
        {
            juce::Path tendon;
            Glyphs::addSmoothCurve (tendon, Points { pose.head ({ 176.0f, 560.0f }, 0.4f), { 170.0f, 650.0f }, { 176.0f, 740.0f } }, true);
            canvas.stroke (tendon, 2.2f, c (Palette::amberLight).withAlpha (0.1f + 0.02f * e.jaw));
        }
    }

    // The voice: rings opening up and forward from the mouth.
    if (e.arcs > 0)
    {
        const auto origin = pose.head ({ 326.0f, 480.0f }, 0.6f);
        const auto tiltRadians = juce::degreesToRadians (e.tilt);
        for (int ring = 0; ring < e.arcs; ++ring)
        {
            const auto radius = 42.0f + 17.0f * (float) ring;
            const auto start = 1.12f - tiltRadians, end = 2.12f - tiltRadians;
            const auto arc = Glyphs::arc (origin, radius, start, end);
            const auto alpha = 0.85f - 0.15f * (float) ring;
            canvas.stroke (arc, 7.0f, c (Palette::amber).withAlpha (alpha * 0.35f));
            canvas.stroke (arc, 3.2f, c (Palette::amberLight).withAlpha (alpha));
        }
    }

    // Fade out towards the bottom, where the meters and trims live.
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        const auto fadeStart = 0.80f * (float) height, fadeEnd = 0.93f * (float) height;
        for (int y = juce::roundToInt (fadeStart); y < pixels.height; ++y)
        {
            const auto keep = juce::jlimit (0.0f, 1.0f, (fadeEnd - (float) y) / (fadeEnd - fadeStart));
            const auto weight = (juce::uint32) juce::roundToInt (keep * keep * 256.0f);
            for (int x = 0; x < pixels.width; ++x)
            {
                auto* p = pixels.getPixelPointer (x, y);
                for (int channel = 0; channel < 4; ++channel) // premultiplied: scale all four
                    p[channel] = (juce::uint8) ((p[channel] * weight + 128) >> 8);
            }
        }
    }
    return image;
}
} // namespace aurelo
