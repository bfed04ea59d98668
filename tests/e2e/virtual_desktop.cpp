/*
 * Builds a throwaway desktop for one test in a fresh temporary root, through a fixed order of
 * steps. First, make_folders creates HOME, the XDG folders, a runtime folder and TMPDIR under the
 * root and records their paths, the marker and the GTK settings in environment_. Next it starts
 * Xvfb or weston and adds the display variables, then a session dbus-daemon and adds its address.
 * weston gets all of environment_ made so far, but the bus gets only the marker, and spawn passes
 * the finished map to each program. Every helper comes from new_launcher, and teardown works
 * backwards to the folder tree.
 */
#include "virtual_desktop.h"

#include "time_limit.h"

#include "support/files.h"
#include "support/processes.h"

#include <gio/gunixinputstream.h>
#include <glib-unix.h>

#include <arpa/inet.h>
#include <sys/prctl.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// Takes ownership of `error` and frees it, so callers pass their GError on and never free it
// themselves; its message follows the text after a colon.
[[noreturn]] void fail(const std::string& what, GError* error = nullptr) {
  std::string text = what + (error ? std::string(": ") + error->message : std::string());
  if (error) g_error_free(error);
  throw std::runtime_error(text);
}

// Reads a single byte per call, so nothing after the newline is consumed from the stream. It stops
// at the newline, at end of stream or on an error, and drops the newline. An empty result means
// the writer closed without writing anything.
std::string read_line(GInputStream* stream) {
  std::string line;
  char c = 0;
  GError* error = nullptr;
  while (g_input_stream_read(stream, &c, 1, nullptr, &error) == 1 && c != '\n') line += c;
  if (error) fail("reading from a helper program", error);
  return line;
}

// Children die with the test process, also when a test runner kills it at its time limit.
GSubprocessLauncher* new_launcher(GSubprocessFlags flags) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
  // The setup function runs in the child between fork and exec; PR_SET_PDEATHSIG makes the kernel
  // send the child SIGKILL when its parent dies.
  g_subprocess_launcher_set_child_setup(
      launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }, nullptr, nullptr);
  return launcher;
}

// Its value is the desktop's unique root, so a search for "NAME=root" finds this desktop's
// processes and none of a desktop in a parallel test.
constexpr const char* marker_variable = "KB_E2E_DESKTOP";

// Removes depth first. Entries are listed without following links, so a link to a folder counts as
// a link and is unlinked, never entered. Failures are ignored, and rmdir on a folder that is still
// full simply fails.
void remove_tree(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileEnumerator* children =
      g_file_enumerate_children(file, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  if (children) {
    while (GFileInfo* info = g_file_enumerator_next_file(children, nullptr, nullptr)) {
      std::string child = path + "/" + g_file_info_get_name(info);
      if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY) remove_tree(child);
      else unlink(child.c_str());
      g_object_unref(info);
    }
    g_object_unref(children);
  }
  rmdir(path.c_str());
  g_object_unref(file);
}

}  // namespace

void SubprocessStop::operator()(GSubprocess* process) const {
  // On Unix force_exit sends SIGKILL; the wait reaps the child before the last reference is
  // dropped.
  g_subprocess_force_exit(process);
  g_subprocess_wait(process, nullptr, nullptr);
  g_object_unref(process);
}

// Binding to port 0 makes the kernel pick an unused port, which getsockname reads back. The socket
// is closed before returning, so the port is only known free at that moment.
int free_loopback_port() {
  int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket_fd < 0 || bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free loopback port");
  close(socket_fd);
  return ntohs(address.sin_port);
}

VirtualDesktop::VirtualDesktop(WindowSystem system) : window_system_(system) {
  GError* error = nullptr;
  // The XXXXXX is replaced with a unique name under the system temporary folder, so parallel
  // desktops never share a root.
  char* root = g_dir_make_tmp("kb-e2e-XXXXXX", &error);
  if (!root) fail("creating the test's folder", error);
  root_ = root;
  g_free(root);
  // A constructor that throws runs no destructor, and members are destroyed only after this
  // handler. So the servers already started are killed here, before their folder tree is removed.
  try {
    make_folders();
    if (window_system_ == WindowSystem::wayland) start_compositor();
    else start_display();
    start_bus();
  } catch (...) {
    compositor_.reset();
    xvfb_.reset();
    remove_tree(root_);
    throw;
  }
}

VirtualDesktop::~VirtualDesktop() {
  // The bus, the programs and all they started, before the folders they write into go.
  if (!kb_test::stop_processes_with_environment(marker()))
    std::cerr << "processes of the desktop in " << root_ << " outlived it\n";
  // Each reset kills and reaps its server through SubprocessStop, all before remove_tree takes the
  // folders away.
  bus_.reset();
  compositor_.reset();
  xvfb_.reset();
  remove_tree(root_);
}

std::string VirtualDesktop::marker() const { return std::string(marker_variable) + "=" + root_; }

void VirtualDesktop::make_folders() {
  home_ = root_ + "/home";
  // Programs that follow these variables keep their configuration, data, cache, state and runtime
  // files under the desktop's root.
  const std::vector<std::pair<std::string, std::string>> folders{{"HOME", home_},
                                                                 {"XDG_CONFIG_HOME", home_ + "/.config"},
                                                                 {"XDG_DATA_HOME", home_ + "/.local/share"},
                                                                 {"XDG_CACHE_HOME", home_ + "/.cache"},
                                                                 {"XDG_STATE_HOME", home_ + "/.local/state"},
                                                                 {"XDG_RUNTIME_DIR", root_ + "/runtime"},
                                                                 {"TMPDIR", root_ + "/tmp"}};
  for (const auto& [variable, path] : folders) {
    g_mkdir_with_parents(path.c_str(), 0700);
    environment_[variable] = path;
  }
  g_mkdir_with_parents(downloads().c_str(), 0700);
  // Points the XDG download folder of programs on this desktop at downloads(), created just above.
  std::ofstream(home_ + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  // No accessibility bus, no settings daemon: nothing of the user's session is reached.
  environment_["NO_AT_BRIDGE"] = "1";
  environment_["GTK_A11Y"] = "none";
  environment_["GSETTINGS_BACKEND"] = "memory";
  environment_[marker_variable] = root_;
}

Subprocess VirtualDesktop::spawn(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& extra) const {
  // The merge sends standard error into standard output, which goes to log_path() below.
  GSubprocessLauncher* launcher = new_launcher(G_SUBPROCESS_FLAGS_STDERR_MERGE);
  // The desktop's own display only, never the user's.
  g_subprocess_launcher_unsetenv(launcher, "DISPLAY");
  g_subprocess_launcher_unsetenv(launcher, "WAYLAND_DISPLAY");
  // The desktop's variables are set first and `extra` after them, so an entry in `extra` overrides
  // a desktop variable of the same name.
  for (const auto* variables : {&environment_, &extra})
    for (const auto& [name, value] : *variables)
      g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  g_subprocess_launcher_set_stdout_file_path(launcher, log_path().c_str());
  // The pointers borrow argv's strings, which live until spawnv returns; spawnv needs the closing
  // null.
  std::vector<const char*> args;
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
  g_object_unref(launcher);
  if (!process) fail("starting " + argv.front(), error);
  return Subprocess(process);
}

// Xvfb picks a free display number itself and writes it to the descriptor named by -displayfd.
void VirtualDesktop::start_display() {
  int pipe_fds[2];
  // FD_CLOEXEC keeps the pipe out of other children. take_fd moves the write end into Xvfb as
  // descriptor 3, matching "-displayfd 3", and the launcher owns it from then on.
  if (!g_unix_open_pipe(pipe_fds, FD_CLOEXEC, nullptr)) fail("creating a pipe");
  GSubprocessLauncher* launcher = new_launcher(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  g_subprocess_launcher_take_fd(launcher, pipe_fds[1], 3);
  GError* error = nullptr;
  GSubprocess* xvfb = g_subprocess_launcher_spawn(launcher, &error, "Xvfb", "-displayfd", "3", "-screen", "0",
                                                  "1920x1080x24", "-nolisten", "tcp", nullptr);
  g_object_unref(launcher);
  if (!xvfb) {
    close(pipe_fds[0]);
    fail("starting Xvfb", error);
  }
  // Owned before the read, so a failure below still kills Xvfb through the constructor's catch.
  xvfb_.reset(xvfb);
  GInputStream* from_xvfb = g_unix_input_stream_new(pipe_fds[0], TRUE);
  // Blocks with no timeout until Xvfb writes its number, e.g. "3", which becomes ":3". If the pipe
  // closes first, the result is an empty line.
  std::string number = read_line(from_xvfb);
  g_object_unref(from_xvfb);
  if (number.empty()) fail("Xvfb did not name its display");
  display_ = ":" + number;
  environment_["DISPLAY"] = display_;
  environment_["GDK_BACKEND"] = "x11";
}

// Weston's headless backend needs no screen and no GPU. Its socket, in the desktop's runtime folder,
// takes connections once it exists; they are served when the compositor's loop runs, after its
// shell has loaded.
void VirtualDesktop::start_compositor() {
  // A fixed name is enough, because weston creates it in this desktop's own XDG_RUNTIME_DIR, which
  // it gets from environment_.
  const std::string socket = "wayland-kb";
  const std::string log = root_ + "/weston.log";
  GSubprocessLauncher* launcher = new_launcher(G_SUBPROCESS_FLAGS_STDERR_MERGE);
  g_subprocess_launcher_set_stdout_file_path(launcher, log.c_str());
  // Its own clients (the desktop shell's panel, the on-screen keyboard) are the desktop's too.
  for (const auto& [name, value] : environment_)
    g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  GError* error = nullptr;
  GSubprocess* weston = g_subprocess_launcher_spawn(launcher, &error, "weston", "--backend=headless-backend.so",
                                                    ("--socket=" + socket).c_str(), "--width=1920", "--height=1080",
                                                    "--idle-time=0", "--no-config", nullptr);
  g_object_unref(launcher);
  if (!weston) fail("starting weston", error);
  compositor_.reset(weston);
  const std::string path = environment_["XDG_RUNTIME_DIR"] + "/" + socket;
  // The wait is whatever the test's time limit leaves (start_wait()), checked every 20 ms.
  const auto deadline = std::chrono::steady_clock::now() + start_wait();
  while (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    // A null identifier means GLib has seen weston exit. Then, or past the deadline, the failure
    // carries weston's log.
    if (g_subprocess_get_identifier(weston) == nullptr || std::chrono::steady_clock::now() > deadline)
      fail("weston did not open its socket " + path + ":\n" + kb_test::read_file(log));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  environment_["WAYLAND_DISPLAY"] = socket;
  environment_["GDK_BACKEND"] = "wayland";
  // Programs write what they ask of the compositor to standard error, where tests read it.
  environment_["WAYLAND_DEBUG"] = "client";
}

void VirtualDesktop::start_bus() {
  GError* error = nullptr;
  GSubprocessLauncher* launcher =
      new_launcher(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  // The services it starts are the desktop's too.
  g_subprocess_launcher_setenv(launcher, marker_variable, root_.c_str(), TRUE);
  // --print-address=1 writes the bus address to descriptor 1, the stdout pipe, read as one line.
  // --nofork keeps the daemon as this child, so SubprocessStop ends the bus itself.
  GSubprocess* bus = g_subprocess_launcher_spawn(launcher, &error, "dbus-daemon", "--session", "--nofork",
                                                 "--print-address=1", nullptr);
  g_object_unref(launcher);
  if (!bus) fail("starting dbus-daemon", error);
  bus_.reset(bus);
  std::string address = read_line(g_subprocess_get_stdout_pipe(bus));
  if (address.empty()) fail("dbus-daemon did not give its address");
  environment_["DBUS_SESSION_BUS_ADDRESS"] = address;
}

}  // namespace e2e
