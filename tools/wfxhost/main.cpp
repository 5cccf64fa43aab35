/*
 * Runs one subcommand against the plugin module. Each command in Commands() adds its subcommand
 * and gets the shared run lambda, which its callback calls with the command's body during
 * app.parse. run starts the platform, makes the main window, marks the call count, loads and
 * initialises the module, runs the body, then unloads and tears down in reverse order. The body's
 * exit code travels back through exitCode, which main returns after parsing.
 */
#include "host.h"

#include <iostream>

using namespace wfxhost;

namespace {
// The window has no behaviour of its own: every message goes to DefWindowProcW.
LRESULT CALLBACK MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// Registers the class and creates the window, which is never shown. A failure in either leaves
// m_hMainWnd null, and run skips DestroyWindow in that case.
HWND CreateHostWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainWndProc;
    wc.lpszClassName = W("TTOTAL_CMD");
    RegisterClassW(&wc);
    return CreateWindowExW(0, W("TTOTAL_CMD"), W("wfxhost"), WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                           nullptr, nullptr, nullptr, nullptr);
}

// rootname: the name under which the file manager shows the plugin's root.
const CommandRegistrar g_rootname{
    {"rootname", [](CLI::App& app, auto run) {
         CLI::App* sub = app.add_subcommand("rootname", "Show the plugin's root name");
         sub->callback([run] {
             run([] {
                 auto get = g_host.Export<tFsGetDefRootName>("FsGetDefRootName");
                 if (!get)
                     return Fail({{"error", "FsGetDefRootName is not exported"}},
                                 "FsGetDefRootName is not exported");
                 // The zeroed buffer means a plugin that writes nothing prints an empty name.
                 char name[MAX_PATH] = {};
                 get(name, MAX_PATH);
                 Print({{"rootname", name}}, std::string(name) + "\n");
                 return 0;
             });
         });
         return sub;
     }}};
} // namespace

// The module path defaults to the platform's file next to the executable; --module overrides it.
int main(int argc, char** argv) {
    CLI::App app{"wfxhost: loads a file-system plugin as the file manager does"};
    std::string modulePath = DefaultModulePath(argv[0]);
    bool noHostWindow = false;
    app.add_option("--module", modulePath, "The plugin module to load");
    app.add_flag("--json", g_options.json, "Print the result as JSON");
    app.add_flag("--calls", g_options.calls,
                 "Count the platform calls of the run, and those to other computers (win32sim)");
    app.add_flag("--no-host-window", noHostWindow,
                 "Do not create the file manager's main window (the plugin refuses to load)");
    PlatformOptions(app);
    app.require_subcommand(1);

    int exitCode = 0;
    // Called by a subcommand's callback from inside app.parse; its result reaches the shell
    // through exitCode.
    auto run = [&](std::function<int()> body) {
        std::string error;
        if (!PlatformStart(&error)) {
            exitCode = Fail({{"error", error}}, error);
            return;
        }
        // Made before the module is loaded, so the window exists while the module loads and
        // initialises.
        if (!noHostWindow)
            g_host.m_hMainWnd = CreateHostWindow();
        DWORD lastError = 0;
        // Counting starts after the platform start and the window, so only the module's load,
        // initialisation and command are counted.
        g_runStart = MarkCalls();
        if (!g_host.Load(modulePath, &error, &lastError)) {
            // Any message boxes shown while the module was loading are included with the error.
            Json j{{"error", error}, {"lastError", lastError}, {"messages", MessagesJson()}};
            exitCode = Fail(j, error + " (error " + std::to_string(lastError) + ")");
        } else {
            // The result of Init is not checked: a module without FsInitW still runs the body.
            g_host.Init(1);
            exitCode = body();
            g_host.Unload();
        }
        // Torn down in the reverse order of setup; the platform stops last.
        if (g_host.m_hMainWnd)
            DestroyWindow(g_host.m_hMainWnd);
        PlatformStop();
    };
    // Each command must be added before parsing so that its callback can fire during parse.
    for (auto& c : Commands())
        c.add(app, run);
    try {
        // require_subcommand(1) makes a missing subcommand a parse error, and app.exit prints that
        // error and turns it into the exit code.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return exitCode;
}
