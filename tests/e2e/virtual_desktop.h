#pragma once
// A private desktop for one end-to-end test: its own display (an X server, Xvfb, or a Wayland
// compositor, weston without a screen), D-Bus session bus, HOME and XDG folders in a temporary
// folder. Everything is stopped and removed when it goes out of scope: also the processes that
// programs on it left behind (WebKit's helpers outlive a killed program for a moment and write their
// caches into its HOME), found by a variable in their environment. Display and bus are picked by
// their programs, so tests may run in parallel.

#include <gio/gio.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

struct SubprocessStop {
  void operator()(GSubprocess* process) const;  // kills the process if it still runs
};
using Subprocess = std::unique_ptr<GSubprocess, SubprocessStop>;

// The window system that programs on a desktop draw on, through GTK's backend for it.
enum class WindowSystem { x11, wayland };
inline void PrintTo(WindowSystem system, std::ostream* out) {
  *out << (system == WindowSystem::x11 ? "X11" : "Wayland");
}

class VirtualDesktop {
 public:
  explicit VirtualDesktop(WindowSystem system = WindowSystem::x11);
  ~VirtualDesktop();
  VirtualDesktop(const VirtualDesktop&) = delete;
  VirtualDesktop& operator=(const VirtualDesktop&) = delete;

  const std::string& root() const { return root_; }  // the temporary folder
  const std::string& home() const { return home_; }
  WindowSystem window_system() const { return window_system_; }
  const std::string& display() const { return display_; }  // e.g. ":3"; empty under Wayland
  std::string downloads() const { return home_ + "/Downloads"; }

  // The variables a program needs to live on this desktop (added to the test's own environment).
  const std::map<std::string, std::string>& environment() const { return environment_; }
  // The variable ("NAME=value") that every program started on this desktop, and every process
  // that one starts, carries in its environment.
  std::string marker() const;

  // Starts `argv` with this desktop's environment plus `extra`; standard output and error go
  // to log_path().
  Subprocess spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra = {}) const;
  std::string log_path() const { return root_ + "/programs.log"; }

 private:
  void make_folders();
  void start_display();
  void start_compositor();
  void start_bus();

  WindowSystem window_system_;
  std::string root_;
  std::string home_;
  std::string display_;
  std::map<std::string, std::string> environment_;
  Subprocess xvfb_;
  Subprocess compositor_;
  Subprocess bus_;
};

// A free TCP port on 127.0.0.1 at the moment of asking.
int free_loopback_port();

}  // namespace e2e
