#include "editor/DelayButton.h"
#include "editor/DelayButtonAttachment.h"
#include "engine/PluginProcessor.h"
#include "engine/parameters/ParameterIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const juce::StringArray noteValues { "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T",
                                     "1/8",   "1/8D", "1/4T",  "1/4",   "1/4D",  "1/2T",  "1/2",
                                     "1/2D",  "1/1T", "1/1",   "1/1D",  "2/1T",  "2/1",   "2/1D" };

void runMessageLoop (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

int choiceOf (brumo::PluginProcessor& processor)
{
    return processor.delayTime->getIndex();
}

void setChoice (brumo::PluginProcessor& processor, int choice)
{
    processor.delayTime->setValueNotifyingHost (processor.delayTime->convertTo0to1 (static_cast<float> (choice)));
}

// What a host's plug-in layer hears of one parameter, in order: "begin", "end", and
// each value as its choice ("=8").
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    explicit ParameterLog (juce::AudioParameterChoice& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        events.push_back ("=" + std::to_string (juce::roundToInt (parameter.convertFrom0to1 (value))));
    }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::AudioParameterChoice& parameter;
    std::vector<std::string> events;
};
} // namespace

TEST (DelayButton, LayoutAt100And150Percent)
{
    brumo::DelayButton stepper (10, noteValues);
    stepper.setSize (108, 37);
    EXPECT_EQ (stepper.leftButton.getBounds(), juce::Rectangle<int> (0, 0, 29, 37));
    EXPECT_EQ (stepper.rightButton.getBounds(), juce::Rectangle<int> (79, 0, 29, 37));
    EXPECT_NEAR (stepper.labelArea.getX(), 25.19f, 0.01f);
    EXPECT_EQ (stepper.labelArea.getY(), 0.0f);
    EXPECT_NEAR (stepper.labelArea.getWidth(), 57.63f, 0.01f);
    EXPECT_EQ (stepper.labelArea.getHeight(), 37.0f);
    EXPECT_NEAR (stepper.getLabelFont().getHeightInPoints(), 12.0f, 1e-4f);

    stepper.setSize (163, 55);
    EXPECT_NEAR (stepper.getLabelFont().getHeightInPoints(), 163.0f / 108.0f * 12.0f, 1e-3f); // about 18.1
    EXPECT_EQ (stepper.rightButton.getRight(), 163);

    // Narrower than two arrows: the middle collapses, nothing goes negative.
    stepper.setSize (40, 10);
    EXPECT_GE (stepper.labelArea.getWidth(), 0.0f);
}

TEST (DelayButton, StepsWrapBothWaysAndTellOnChange)
{
    brumo::DelayButton stepper (10, noteValues);
    EXPECT_TRUE (stepper.getProperties()["component_cursor"].isVoid());
    EXPECT_TRUE (static_cast<bool> (stepper.leftButton.getProperties()["component_cursor"]));
    EXPECT_TRUE (static_cast<bool> (stepper.rightButton.getProperties()["component_cursor"]));
    EXPECT_FALSE (stepper.leftButton.getClickingTogglesState());

    int changes = 0;
    stepper.onChange = [&] { ++changes; };

    stepper.index = 20;
    stepper.next();
    EXPECT_EQ (stepper.index, 0);
    stepper.previous();
    EXPECT_EQ (stepper.index, 20);
    stepper.previous();
    EXPECT_EQ (stepper.index, 19);
    EXPECT_EQ (changes, 3);

    // The arrows are wired: the framework delivers their clicks asynchronously.
    stepper.leftButton.triggerClick();
    runMessageLoop();
    EXPECT_EQ (stepper.index, 18);
    stepper.rightButton.triggerClick();
    runMessageLoop();
    EXPECT_EQ (stepper.index, 19);
    EXPECT_EQ (changes, 5);
}

TEST (DelayButtonAttachment, FollowsTheParameterWithoutCallingOnChange)
{
    brumo::PluginProcessor processor;
    setChoice (processor, 3);

    brumo::DelayButton stepper (10, noteValues);
    {
        brumo::DelayButtonAttachment attachment (processor.valueTreeState, brumo::ParameterIds::delayTime, stepper);
        EXPECT_EQ (stepper.index, 3) << "the parameter's choice replaces the constructed index";
        EXPECT_EQ (noteValues[stepper.index], "1/16T");
        EXPECT_EQ (attachment.getProxy().getName(), "Proxy");
        EXPECT_EQ (attachment.getProxy().getParentComponent(), nullptr);
        EXPECT_FALSE (attachment.getProxy().isVisible() && attachment.getProxy().isShowing());
        EXPECT_EQ (attachment.getProxy().getMaximum(), 20.0);

        auto attached = stepper.onChange;
        ASSERT_TRUE (static_cast<bool> (attached));
        int onChangeCalls = 0;
        stepper.onChange = [&] { ++onChangeCalls; attached(); };

        // A preset or the host moves the parameter: the label follows, onChange stays quiet.
        setChoice (processor, 7);
        EXPECT_EQ (stepper.index, 7);
        EXPECT_EQ (noteValues[stepper.index], "1/8");
        runMessageLoop();
        EXPECT_EQ (onChangeCalls, 0);

        // An arrow changes the text at once and the parameter on the next turn of the loop.
        stepper.next();
        EXPECT_EQ (stepper.index, 8);
        EXPECT_EQ (choiceOf (processor), 7);
        runMessageLoop();
        EXPECT_EQ (choiceOf (processor), 8);
        EXPECT_EQ (stepper.index, 8);

        stepper.index = 0;
        stepper.previous();
        runMessageLoop();
        EXPECT_EQ (choiceOf (processor), 20);
        EXPECT_EQ (onChangeCalls, 2);
    }
    EXPECT_FALSE (static_cast<bool> (stepper.onChange)) << "the attachment clears the callback it set";

    // A change from another thread reaches the stepper through the message thread.
    brumo::DelayButtonAttachment attachment (processor.valueTreeState, brumo::ParameterIds::delayTime, stepper);
    std::thread host ([&] { setChoice (processor, 12); });
    host.join();
    runMessageLoop();
    EXPECT_EQ (stepper.index, 12);
}

TEST (DelayButtonAttachment, EachPressReachesTheParameterAsOneGesture)
{
    using Events = std::vector<std::string>;
    brumo::PluginProcessor processor;
    setChoice (processor, 7);
    brumo::DelayButton stepper (10, noteValues);

    {
        brumo::DelayButtonAttachment attachment (processor.valueTreeState, brumo::ParameterIds::delayTime, stepper);
        ParameterLog log (*processor.delayTime);

        // The value arrives on the next turn of the loop; the gesture is open before it
        // and closed after it, so a host in touch or latch mode records the step.
        stepper.next();
        EXPECT_EQ (log.events, Events { "begin" });
        runMessageLoop();
        EXPECT_EQ (log.events, (Events { "begin", "=8", "end" }));

        // Presses faster than the loop turns make one gesture with the last value.
        log.events.clear();
        stepper.next();
        stepper.next();
        runMessageLoop();
        EXPECT_EQ (log.events, (Events { "begin", "=10", "end" }));

        // A change from the host or a preset is no gesture of the stepper's.
        log.events.clear();
        setChoice (processor, 3);
        runMessageLoop();
        EXPECT_EQ (log.events, Events { "=3" });
        EXPECT_EQ (stepper.index, 3);
    }

    // An editor closed between the press and the next turn leaves no gesture open.
    ParameterLog log (*processor.delayTime);
    {
        brumo::DelayButtonAttachment attachment (processor.valueTreeState, brumo::ParameterIds::delayTime, stepper);
        stepper.previous();
    }
    runMessageLoop();
    ASSERT_FALSE (log.events.empty());
    EXPECT_EQ (log.events.front(), "begin");
    EXPECT_EQ (log.events.back(), "end");
}
