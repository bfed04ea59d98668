/*
 * Reads a window's minimum content size. Under X11 it comes from the window's size hints. Under
 * Wayland it is rebuilt from the WAYLAND_DEBUG requests the program logged, less what the window
 * geometry holds beyond the page.
 */
#include "window_size.h"

#include <algorithm>
#include <regex>
#include <string_view>
#include <vector>

namespace e2e {
namespace {

// The whole-number arguments of the last request `request` ("interface.request") in a protocol log,
// e.g. {1260, 697} for "-> xdg_toplevel@31.set_min_size(1260, 697)"; empty when there is none.
std::vector<int> last_request(std::string_view log, std::string_view request) {
  // For "xdg_toplevel.set_min_size" the pattern is " -> xdg_toplevel@\d+\.set_min_size\(([-\d,
  // ]*)\)". Each match clears `arguments` and refills them, so the last one wins. stoi skips the
  // space after each comma.
  const auto dot = request.find('.');
  const std::regex line(" -> " + std::string(request.substr(0, dot)) + R"(@\d+\.)" +
                        std::string(request.substr(dot + 1)) + R"(\(([-\d, ]*)\))");
  std::vector<int> arguments;
  for (std::cregex_iterator found(log.data(), log.data() + log.size(), line), end; found != end; ++found) {
    arguments.clear();
    const std::string list = (*found)[1];
    for (std::size_t start = 0; start < list.size();) {
      const auto comma = std::min(list.find(',', start), list.size());
      arguments.push_back(std::stoi(list.substr(start, comma - start)));
      start = comma + 1;
    }
  }
  return arguments;
}

}  // namespace

Size minimum_content_size(AppSession& app, const std::string& title) {
  if (app.desktop().window_system() == WindowSystem::x11)
    return XDisplay(app.desktop().display()).minimum_size(title).value_or(Size{});
  const std::string log = app.log();
  const auto minimum = last_request(log, "xdg_toplevel.set_min_size");
  const auto geometry = last_request(log, "xdg_surface.set_window_geometry");  // x, y, width, height
  if (minimum.size() != 2 || geometry.size() != 4) return {};
  const int width = std::stoi(app.evaluate("innerWidth"));
  const int height = std::stoi(app.evaluate("innerHeight"));
  // Example: minimum {1260, 697}, geometry width 1260 and height 737, page 1260×697. The result is
  // {1260 − 0, 697 − 40} = {1260, 657}.
  return {minimum[0] - (geometry[2] - width), minimum[1] - (geometry[3] - height)};
}

}  // namespace e2e
