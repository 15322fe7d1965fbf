// Both deliverables' editors in real X11 windows: a private Xvfb server started by the
// test, a host window on the test's own X connection, the editor embedded in it
// through each plug-in ABI, its pixels read back from the server.

#include "tests/plugin/ClapTestHost.h"
#include "tests/plugin/Vst2Abi.h"
#include "tests/plugin/Vst2ParameterCallLog.h"
#include "tests/plugin/X11Input.h"
#include "tests/plugin/X11ParentWindow.h"
#include "tests/plugin/XvfbServer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace aurelo::test;

namespace
{
// The editor's size at scale 1.0. Every pixel coordinate and click position below assumes this
// size.
constexpr int designWidth = 903, designHeight = 529;
constexpr int repeats = 20;

// Expands to an if statement without braces, so the semicolon at the call site completes it. When
// no Xvfb server could start, the test is skipped with the reason and not failed.
#define REQUIRE_X_SERVER()                                                                   \
    if (XvfbServer::get() == nullptr)                                                        \
    GTEST_SKIP() << "no X server for real windows: " << XvfbServer::reason()

// Compares only the low three bytes, one 8-bit channel at a time, and ignores the top byte. For
// example, 0x480e12 is near 0x470d10 with tolerance 3, because the channel differences are 1, 1
// and 2.
bool near (uint32_t rgb, uint32_t expected, int tolerance)
{
    for (int shift : { 0, 8, 16 })
    {
        const int a = static_cast<int> ((rgb >> shift) & 0xff), b = static_cast<int> ((expected >> shift) & 0xff);
        if (std::abs (a - b) > tolerance)
            return false;
    }
    return true;
}

// What the editor draws itself at the 100 % size, whatever the artwork: the meters'
// dark-red wells (silent meters), the grey de-esser light (off), and more than a
// handful of colours overall.
void expectEditorShown (const X11ParentWindow::Pixels& pixels)
{
    // ASSERT leaves only this helper. The caller keeps running, and any failure is still recorded
    // against the test.
    ASSERT_EQ (pixels.width, designWidth);
    ASSERT_EQ (pixels.height, designHeight);

    // Counts distinct colours. A window left unpainted shows only one or two.
    std::set<uint32_t> colours (pixels.rgb.begin(), pixels.rgb.end());
    EXPECT_GT (colours.size(), 20u) << "the window shows more than a blank fill";

    // All four points lie on the same row near the bottom edge, across the width of the meter
    // strip.
    for (auto [x, y] : { std::pair { 100, 514 }, { 250, 514 }, { 700, 514 }, { 880, 514 } })
        EXPECT_TRUE (near (pixels.at (x, y), 0x470d10, 3)) << "meter well at " << x << "," << y << ": " << std::hex
                                                           << pixels.at (x, y);
    EXPECT_TRUE (near (pixels.at (537, 153), 0x555555, 3)) << "de-esser light: " << std::hex << pixels.at (537, 153);
}

// Runs `pump` until the grabbed window satisfies `done` or the time is up.
X11ParentWindow::Pixels waitForPaint (X11ParentWindow& parent, const std::function<void()>& pump,
                                      const std::function<bool (const X11ParentWindow::Pixels&)>& done, int timeoutMs = 5000)
{
    X11ParentWindow::Pixels pixels;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    // The do-while pumps and grabs at least once. On timeout it returns the last grab, so the
    // caller's own checks report what was actually on screen.
    do
    {
        pump();
        pixels = parent.grab();
    } while (! done (pixels) && std::chrono::steady_clock::now() < deadline);
    return pixels;
}

bool meterWellsPainted (const X11ParentWindow::Pixels& p)
{
    // The width check comes first, so a grab of some other size never counts as painted.
    return p.width == designWidth && near (p.at (100, 514), 0x470d10, 3) && near (p.at (700, 514), 0x470d10, 3);
}

// Chooses "150 %" in the settings menu as a user would: a click on the menu icon,
// then the keyboard inside the popup, which runs its own modal loop in the plug-in
// while the main thread pumps it.
std::thread chooseScale150FromSettingsMenu()
{
    // Sends input from a second thread while the main thread keeps the plug-in's loop running. The
    // caller must join it. If no input connection can be made, the thread does nothing, and the
    // pumping waits out its timeout.
    return std::thread ([] {
        X11Input input;
        if (! input.isValid())
            return;
        // The three-bar icon of the preset bar at the 100 % size.
        input.click (555 + 318 + 10, 9 + 4 + 10);
        // The pauses give the popup and its submenu time to open before the keys arrive.
        std::this_thread::sleep_for (std::chrono::milliseconds (600));
        for (int i = 0; i < 4; ++i) // Load, Open folder, Rescan, UI scale
        {
            input.key ("Down");
            std::this_thread::sleep_for (std::chrono::milliseconds (60));
        }
        input.key ("Right");
        std::this_thread::sleep_for (std::chrono::milliseconds (400));
        for (int i = 0; i < 6; ++i) // 66 % ... 150 %
        {
            input.key ("Down");
            std::this_thread::sleep_for (std::chrono::milliseconds (60));
        }
        input.key ("Return");
    });
}

// The delay stepper's right arrow at the 100 % size (the stepper spans 771..879 by
// 315..352; each arrow is its outer 27 %).
constexpr int stepperRightArrowX = 866, stepperRightArrowY = 333;

// Waits for the user's click to be handled: the stepper changes its text at once and
// the parameter on a later turn of the loop.
template <typename Pump, typename Done>
void pumpUntil (Pump&& pump, Done&& done, int timeoutMs = 3000)
{
    // done is checked before each pump, so nothing is pumped when it already holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! done() && std::chrono::steady_clock::now() < deadline)
        pump();
}

//==============================================================================
struct ClapEditor
{
    explicit ClapEditor (TestHost& host) : instance (host)
    {
        // extension() dereferences plugin, so it is called only when an instance was created.
        gui = instance.plugin != nullptr ? instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI) : nullptr;
    }

    PluginInstance instance;
    const clap_plugin_gui_t* gui = nullptr;
};

TestHost& guiHost (TestHost& host)
{
    // The flags are set before the PluginInstance constructor runs, because get_extension reads
    // them whenever the plug-in asks.
    host.offersFds = true;
    host.offersGui = true;
    return host;
}

// Embeds the created editor in `parent` and shows it; the host grants every resize
// the plug-in asks for by resizing `parent`.
bool showInResizingParent (ClapEditor& editor, TestHost& host, X11ParentWindow& parent)
{
    // The lambda captures parent by reference and stays in host, so parent must stay alive as long
    // as the plug-in can still ask for a resize.
    host.onResizeRequest = [&parent] (uint32_t w, uint32_t h) {
        parent.resize (static_cast<int> (w), static_cast<int> (h));
        return true;
    };
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    auto& plugin = *editor.instance.plugin;
    // show is called only when set_parent succeeded.
    return editor.gui->set_parent (&plugin, &window) && editor.gui->show (&plugin);
}

TEST (ClapEditorWindow, OpensPaintsAndClosesTwentyTimes)
{
    REQUIRE_X_SERVER();
    for (int round = 0; round < repeats; ++round)
    {
        SCOPED_TRACE (testing::Message() << "round " << round);
        // A new host and instance each round, so every round also tests create and destroy of the
        // whole plug-in.
        TestHost host;
        ClapEditor editor (guiHost (host));
        ASSERT_TRUE (editor.instance.initialised);
        ASSERT_NE (editor.gui, nullptr);
        auto& plugin = *editor.instance.plugin;

        ASSERT_TRUE (editor.gui->create (&plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE (editor.gui->set_scale (&plugin, 1.0));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (editor.gui->get_size (&plugin, &width, &height));
        ASSERT_EQ (width, static_cast<uint32_t> (designWidth));
        ASSERT_EQ (height, static_cast<uint32_t> (designHeight));

        // The parent is sized from the plug-in's own answer, which was just checked to equal the
        // design size.
        X11ParentWindow parent (static_cast<int> (width), static_cast<int> (height));
        ASSERT_TRUE (parent.isValid());
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.id();
        ASSERT_TRUE (editor.gui->set_parent (&plugin, &window));
        ASSERT_TRUE (editor.gui->show (&plugin));

        const auto pixels = waitForPaint (parent, [&] { editor.instance.runEventLoop (host, 40); }, meterWellsPainted);
        expectEditorShown (pixels);
        EXPECT_EQ (parent.childSize().width, designWidth);

        EXPECT_TRUE (editor.gui->hide (&plugin));
        editor.gui->destroy (&plugin);
        // Lets the plug-in handle whatever destroy left pending before the instance is destroyed
        // at the end of the round.
        editor.instance.runEventLoop (host, 10);
    }
}

TEST (ClapEditorWindow, SettingsMenuScaleResizesTheHostWindow)
{
    REQUIRE_X_SERVER();
    TestHost host;
    ClapEditor editor (guiHost (host));
    ASSERT_TRUE (editor.instance.initialised);
    auto& plugin = *editor.instance.plugin;
    ASSERT_TRUE (editor.gui->create (&plugin, CLAP_WINDOW_API_X11, false));

    X11ParentWindow parent (designWidth, designHeight);
    ASSERT_TRUE (showInResizingParent (editor, host, parent));
    waitForPaint (parent, [&] { editor.instance.runEventLoop (host, 40); }, meterWellsPainted);
    // Drops any requests made while opening, so only the menu's request is checked.
    host.resizeRequests.clear();

    auto user = chooseScale150FromSettingsMenu();
    pumpUntil ([&] { editor.instance.runEventLoop (host, 50); }, [&] { return ! host.resizeRequests.empty(); }, 8000);
    // Joined before the checks, so the input thread never outlives the test's objects.
    user.join();
    // Extra time for the resize to reach the child window before its size is read.
    editor.instance.runEventLoop (host, 200);

    ASSERT_FALSE (host.resizeRequests.empty()) << "the plug-in asks the host for its new size";
    // 1354 by 794 is the design size at 150 %, the same size the host-scale test derives.
    EXPECT_EQ (host.resizeRequests.back(), (std::pair<uint32_t, uint32_t> (1354, 794)));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (editor.gui->get_size (&plugin, &width, &height));
    EXPECT_EQ (width, 1354u);
    EXPECT_EQ (height, 794u);
    EXPECT_EQ (parent.size().width, 1354);
    EXPECT_EQ (parent.childSize().width, 1354);
    EXPECT_EQ (parent.childSize().height, 794);

    editor.gui->destroy (&plugin);
}

// The host's scale multiplies the editor's own size, whatever scale came before and
// whether the window existed then; a change on an open editor asks the host to resize.
TEST (ClapEditorWindow, HostScaleMultipliesTheDesignSize)
{
    REQUIRE_X_SERVER();
    TestHost host;
    ClapEditor editor (guiHost (host));
    ASSERT_TRUE (editor.instance.initialised);
    auto& plugin = *editor.instance.plugin;

    // Set before create, so the first size reported must already include the scale.
    ASSERT_TRUE (editor.gui->set_scale (&plugin, 1.5)); // before the editor exists
    ASSERT_TRUE (editor.gui->create (&plugin, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (editor.gui->get_size (&plugin, &width, &height));
    EXPECT_EQ (width, 1354u); // 903 x 1.5 and 529 x 1.5, rounded to even
    EXPECT_EQ (height, 794u);

    X11ParentWindow parent (static_cast<int> (width), static_cast<int> (height));
    ASSERT_TRUE (showInResizingParent (editor, host, parent));
    editor.instance.runEventLoop (host, 300); // the window system reports the window's size back
    host.resizeRequests.clear();

    // Returning to earlier scales checks that each scale applies to the design size and not to the
    // current size. After 2.0, a scale of 1.0 must give 903 by 529, not stay at 1806 by 1058.
    for (const auto& [scale, w, h] : { std::tuple { 2.0, 1806u, 1058u }, std::tuple { 1.0, 903u, 529u },
                                       std::tuple { 2.0, 1806u, 1058u }, std::tuple { 1.5, 1354u, 794u } })
    {
        SCOPED_TRACE (scale);
        ASSERT_TRUE (editor.gui->set_scale (&plugin, scale));
        ASSERT_TRUE (editor.gui->get_size (&plugin, &width, &height));
        EXPECT_EQ (width, w);
        EXPECT_EQ (height, h);
        // Checked right after set_scale, so the request must be made during that call.
        ASSERT_FALSE (host.resizeRequests.empty()) << "the open editor asks the host for its new size";
        EXPECT_EQ (host.resizeRequests.back(), std::make_pair (w, h));
        host.resizeRequests.clear();

        editor.instance.runEventLoop (host, 300);
        ASSERT_TRUE (editor.gui->get_size (&plugin, &width, &height));
        EXPECT_EQ (width, w) << "after the window system's answer";
        EXPECT_EQ (height, h);
        EXPECT_EQ (parent.childSize().width, static_cast<int> (w));
        EXPECT_EQ (parent.childSize().height, static_cast<int> (h));
    }

    clap_gui_resize_hints_t hints {};
    // The editor offers no free resizing; only a scale changes its size.
    ASSERT_TRUE (editor.gui->get_resize_hints (&plugin, &hints));
    EXPECT_FALSE (hints.can_resize_horizontally);
    EXPECT_FALSE (hints.can_resize_vertically);
    editor.gui->destroy (&plugin);
}

// The plug-in's parameter events as the host receives them in a flush: "begin", "end"
// or the value, for one parameter id; "other" for anything else.
std::vector<std::string> eventsFor (const OutputEvents& out, clap_id id)
{
    std::vector<std::string> events;
    for (const auto& bytes : out.received())
    {
        // Each stored event begins with its header, and its type decides which full struct the
        // bytes are read as.
        const auto& header = *reinterpret_cast<const clap_event_header_t*> (bytes.data());
        if (header.type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto& event = *reinterpret_cast<const clap_event_param_value_t*> (bytes.data());
            // The value is truncated to an int, so 8.0 becomes "=8".
            events.push_back (event.param_id == id ? "=" + std::to_string (static_cast<int> (event.value)) : "other");
        }
        else if (header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header.type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            const auto& event = *reinterpret_cast<const clap_event_param_gesture_t*> (bytes.data());
            events.push_back (event.param_id != id ? "other" : header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin" : "end");
        }
        else
            events.push_back ("other");
    }
    return events;
}

struct OpenClapEditor
{
    // Members are built in declaration order: editor, with guiHost setting the flags first, then
    // parent. The window therefore exists before the body embeds the editor in it.
    explicit OpenClapEditor (TestHost& host) : editor (guiHost (host)), parent (designWidth, designHeight)
    {
        if (! editor.instance.initialised || editor.gui == nullptr)
            return;
        auto& plugin = *editor.instance.plugin;
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.id();
        // Each step runs only when the previous one succeeded, and shown is true only when all
        // three did.
        shown = editor.gui->create (&plugin, CLAP_WINDOW_API_X11, false) && editor.gui->set_parent (&plugin, &window)
                && editor.gui->show (&plugin);
        if (shown)
            waitForPaint (parent, [&] { editor.instance.runEventLoop (host, 40); }, meterWellsPainted);
    }
    ~OpenClapEditor()
    {
        // The destructor body runs before the members are destroyed, so the gui is destroyed while
        // the parent window and the instance still exist.
        if (shown)
            editor.gui->destroy (editor.instance.plugin);
    }

    ClapEditor editor;
    X11ParentWindow parent;
    bool shown = false;
};

TEST (ClapEditorWindow, StepperPressIsOneGestureForTheHost)
{
    REQUIRE_X_SERVER();
    TestHost host;
    OpenClapEditor open (host);
    ASSERT_TRUE (open.shown);
    auto& instance = open.editor.instance;
    const clap_id delayTime = instance.idOf ("Delay Time");
    ASSERT_NE (delayTime, CLAP_INVALID_ID);
    // The starting value is 7, so each stepper press should report the next whole value.
    instance.setValues ({ { delayTime, 7.0 } });
    instance.runEventLoop (host, 100);

    X11Input input;
    ASSERT_TRUE (input.isValid());
    OutputEvents startValues;
    // Drains the events that setValues and the opening left queued, so later flushes carry only
    // the press.
    instance.params->flush (instance.plugin, nullptr, startValues.list());

    // Inactive, then activated and started by a host that runs no block for the track:
    // either way the plug-in asks for a flush, and the flush carries the whole press.
    for (const bool processing : { false, true })
    {
        SCOPED_TRACE (processing ? "processing, no block" : "inactive");
        if (processing)
        {
            ASSERT_TRUE (instance.activate (48000.0, 256));
        }
        // Snapshots of the counters, so each pass checks only what its own press caused.
        const int flushesBefore = host.flushRequests;
        const int dirtyBefore = host.dirtyMarks;
        input.click (stepperRightArrowX, stepperRightArrowY);

        OutputEvents out;
        pumpUntil ([&] {
            instance.runEventLoop (host, 20);
            // Flushes only once the plug-in has asked for a flush, which is the part of the
            // behaviour under test.
            if (host.flushRequests > flushesBefore)
                instance.params->flush (instance.plugin, nullptr, out.list());
        }, [&] { return ! out.received().empty() && eventsFor (out, delayTime).back() == "end"; });
        // Waits and flushes once more after the "end", so any stray event after the gesture shows
        // up in the comparison.
        instance.runEventLoop (host, 100);
        instance.params->flush (instance.plugin, nullptr, out.list());

        // The first pass moves the value from 7 to 8. The second pass starts from that 8 and moves
        // it to 9.
        const auto expected = "=" + std::to_string (processing ? 9 : 8);
        EXPECT_EQ (eventsFor (out, delayTime), (std::vector<std::string> { "begin", expected, "end" }));
        EXPECT_GT (host.flushRequests, flushesBefore) << "the plug-in asks for a flush";
        EXPECT_GT (host.dirtyMarks, dirtyBefore) << "and marks the project changed";
    }
    instance.deactivate();
}

TEST (ClapEditorWindow, RestoredStateReachesTheHostAsNoChange)
{
    REQUIRE_X_SERVER();
    const auto stored = randomStoredState (7);
    ASSERT_TRUE (stored.has_value());

    TestHost host;
    OpenClapEditor open (host);
    ASSERT_TRUE (open.shown);
    auto& instance = open.editor.instance;
    OutputEvents before;
    instance.params->flush (instance.plugin, nullptr, before.list());
    // The counters are reset after the opening and the drain, so only the restore's effects are
    // counted.
    host.flushRequests = host.rescanCalls = host.dirtyMarks = 0;

    ASSERT_TRUE (instance.load (stored->bytes));
    instance.runEventLoop (host, 700); // the editor follows; the framework's state timer runs
    OutputEvents out;
    instance.params->flush (instance.plugin, nullptr, out.list());

    // A restored state must send the host no parameter events and make no flush request, rescan or
    // dirty mark.
    EXPECT_TRUE (out.received().empty()) << out.received().size() << " events after the restore";
    EXPECT_EQ (host.flushRequests, 0);
    EXPECT_EQ (host.rescanCalls, 0);
    EXPECT_EQ (host.dirtyMarks, 0);
}

//==============================================================================
using namespace aurelo::test::vst2;

struct Vst2Window
{
    X11ParentWindow* parent = nullptr;
    std::vector<std::pair<int, int>> sizeRequests;
};
// The VST2 host callback gets no pointer to the test's objects, so it finds the open window
// through this global. While the global is null, size requests are refused with 0.
Vst2Window* currentWindow = nullptr;

Vst2ParameterCallLog heard;

intptr_t windowHostCallback (Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float)
{
    // Calls that the log records are answered here and never reach the switch. Of those, only a
    // display update gets 1.
    if (heard.record (opcode, index))
        return opcode == audioMasterUpdateDisplay ? 1 : 0;
    switch (opcode)
    {
        case audioMasterVersion: return 2400;
        case audioMasterGetSampleRate: return 48000;
        case audioMasterGetBlockSize: return 512;
        // Only "sizeWindow" is reported as supported, so the plug-in may ask for resizes through
        // audioMasterSizeWindow.
        case audioMasterCanDo: return ptr != nullptr && std::strcmp (static_cast<const char*> (ptr), "sizeWindow") == 0 ? 1 : 0;
        case audioMasterSizeWindow:
            if (currentWindow == nullptr || currentWindow->parent == nullptr)
                return 0;
            // The request carries the width in index and the height in value. It is recorded, and
            // the parent window is resized to match.
            currentWindow->sizeRequests.emplace_back (index, static_cast<int> (value));
            currentWindow->parent->resize (index, static_cast<int> (value));
            return 1;
        default: return 0;
    }
}

void* vst2Library()
{
    // Opened on the first call and never closed. A null handle means the load failed, and the
    // tests report dlerror() for it.
    static void* handle = dlopen (AURELO_VST2_FILE, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

struct Vst2Editor
{
    Vst2Editor()
    {
        // If the entry symbol is missing, effect stays null and neither effOpen nor effClose is
        // sent.
        if (auto entry = reinterpret_cast<EntryFunction> (dlsym (vst2Library(), "VSTPluginMain")))
            effect = entry (windowHostCallback);
        if (effect != nullptr)
            call (effOpen);
    }
    ~Vst2Editor()
    {
        if (effect != nullptr)
            call (effClose);
    }

    // Requires a non-null effect. Each test asserts one before calling it.
    intptr_t call (int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    void idle (int milliseconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // Sends effEditIdle about every 5 ms; this is the plug-in's only chance to run its
            // editor work.
            call (effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    std::pair<int, int> rect()
    {
        Rect* r = nullptr;
        // Returns {0, 0} when the plug-in reports no rectangle, which makes the size comparisons
        // fail.
        if (call (effEditGetRect, 0, 0, &r) == 0 || r == nullptr)
            return {};
        return { r->right - r->left, r->bottom - r->top };
    }

    Effect* effect = nullptr;
};

TEST (Vst2EditorWindow, OpensPaintsAndClosesTwentyTimes)
{
    REQUIRE_X_SERVER();
    ASSERT_NE (vst2Library(), nullptr) << dlerror();
    for (int round = 0; round < repeats; ++round)
    {
        SCOPED_TRACE (testing::Message() << "round " << round);
        Vst2Editor editor;
        ASSERT_NE (editor.effect, nullptr);
        ASSERT_EQ (editor.rect(), (std::pair<int, int> (designWidth, designHeight)));

        X11ParentWindow parent (designWidth, designHeight);
        Vst2Window window { &parent, {} };
        // Set before effEditOpen, so size requests made while the editor opens are recorded too.
        currentWindow = &window;
        ASSERT_EQ (editor.call (effEditOpen, 0, 0, reinterpret_cast<void*> (parent.id())), 1);

        const auto pixels = waitForPaint (parent, [&] { editor.idle (40); }, meterWellsPainted);
        expectEditorShown (pixels);
        EXPECT_EQ (parent.childSize().width, designWidth);

        editor.call (effEditClose);
        // Cleared before window leaves scope at the end of the round, so the callback never
        // reaches it afterwards.
        currentWindow = nullptr;
    }
}

TEST (Vst2EditorWindow, SettingsMenuScaleResizesTheHostWindow)
{
    REQUIRE_X_SERVER();
    ASSERT_NE (vst2Library(), nullptr) << dlerror();
    Vst2Editor editor;
    ASSERT_NE (editor.effect, nullptr);
    X11ParentWindow parent (designWidth, designHeight);
    Vst2Window window { &parent, {} };
    currentWindow = &window;
    editor.rect();
    ASSERT_EQ (editor.call (effEditOpen, 0, 0, reinterpret_cast<void*> (parent.id())), 1);
    waitForPaint (parent, [&] { editor.idle (40); }, meterWellsPainted);
    window.sizeRequests.clear();

    auto user = chooseScale150FromSettingsMenu();
    pumpUntil ([&] { editor.idle (50); }, [&] { return ! window.sizeRequests.empty(); }, 8000);
    user.join();
    editor.idle (200);

    ASSERT_FALSE (window.sizeRequests.empty()) << "the plug-in asks the host for its new size";
    EXPECT_EQ (window.sizeRequests.back(), (std::pair<int, int> (1354, 794)));
    EXPECT_EQ (editor.rect(), (std::pair<int, int> (1354, 794)));
    EXPECT_EQ (parent.size().width, 1354);
    EXPECT_EQ (parent.childSize().width, 1354);
    EXPECT_EQ (parent.childSize().height, 794);

    editor.call (effEditClose);
    currentWindow = nullptr;
}

constexpr int32_t delayTimeIndex = 15;

struct OpenVst2Editor
{
    // editor and parent are declared before window, so &parent is taken after parent has been
    // built.
    OpenVst2Editor() : parent (designWidth, designHeight), window { &parent, {} }
    {
        if (editor.effect == nullptr)
            return;
        currentWindow = &window;
        editor.rect();
        shown = editor.call (effEditOpen, 0, 0, reinterpret_cast<void*> (parent.id())) == 1;
        if (shown)
            waitForPaint (parent, [&] { editor.idle (40); }, meterWellsPainted);
    }
    ~OpenVst2Editor()
    {
        if (shown)
            editor.call (effEditClose);
        // Cleared even when the editor never opened, because the constructor may already have set
        // it.
        currentWindow = nullptr;
    }

    Vst2Editor editor;
    X11ParentWindow parent;
    Vst2Window window;
    bool shown = false;
};

TEST (Vst2EditorWindow, StepperPressIsOneGestureForTheHost)
{
    REQUIRE_X_SERVER();
    ASSERT_NE (vst2Library(), nullptr) << dlerror();
    OpenVst2Editor open;
    ASSERT_TRUE (open.shown);
    auto& effect = *open.editor.effect;
    // One press is expected to move the normalised value by a twentieth, from 7/20 to 8/20, as the
    // final check states.
    effect.setParameter (&effect, delayTimeIndex, 7.0f / 20.0f);
    open.editor.idle (100);
    // Empties the log, so only the calls caused by the press are compared.
    heard.take();

    X11Input input;
    ASSERT_TRUE (input.isValid());
    input.click (stepperRightArrowX, stepperRightArrowY);
    // rfind with position 0 tests whether the last entry starts with "end".
    pumpUntil ([&] { open.editor.idle (20); }, [&] { return heard.last().rfind ("end", 0) == 0; });
    open.editor.idle (100);

    const std::string index = std::to_string (delayTimeIndex);
    EXPECT_EQ (heard.take(), (std::vector<std::string> { "begin " + index, "automate " + index, "end " + index }));
    EXPECT_NEAR (effect.getParameter (&effect, delayTimeIndex), 8.0f / 20.0f, 1e-6f);
}

TEST (Vst2EditorWindow, RestoredChunkReachesTheHostAsNoChange)
{
    REQUIRE_X_SERVER();
    ASSERT_NE (vst2Library(), nullptr) << dlerror();
    OpenVst2Editor open;
    ASSERT_TRUE (open.shown);
    auto& editor = open.editor;
    auto& effect = *editor.effect;

    // A stored state whose values differ from the instance's present ones.
    std::vector<float> stored;
    for (int32_t i = 0; i < effect.numParams; ++i)
    {
        // Gives 0.3, 1.0, 0.7, 0.4 and so on for i = 0, 1, 2, 3. Parameter 1, which the last check
        // reads, is stored as 1.0.
        stored.push_back (static_cast<float> ((i * 7 + 3) % 10) / 10.0f);
        effect.setParameter (&effect, i, stored.back());
    }
    void* data = nullptr;
    // The plug-in hands back a pointer and a size. The bytes are copied into a vector the test
    // owns before the parameters are changed.
    const auto size = editor.call (effGetChunk, 0, 0, &data);
    ASSERT_GT (size, 0);
    std::vector<uint8_t> chunk (static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + size);
    for (int32_t i = 0; i < effect.numParams; ++i)
        effect.setParameter (&effect, i, 1.0f - stored[static_cast<size_t> (i)]);
    editor.idle (100);
    heard.take();

    // The chunk's size goes in value and its bytes in ptr.
    editor.call (effSetChunk, 0, static_cast<intptr_t> (chunk.size()), chunk.data());
    editor.idle (700); // the editor follows; the framework's state timer runs
    // An empty log means the restore produced no parameter calls at all toward the host.
    EXPECT_EQ (heard.take(), std::vector<std::string> {});
    EXPECT_NEAR (effect.getParameter (&effect, 1), stored[1], 1e-6f) << "the chunk was restored";
}
} // namespace
