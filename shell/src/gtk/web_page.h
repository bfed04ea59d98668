#pragma once

#include "../page.h"

#include <webkit/webkit.h>

#include <string>

namespace shell::gtk {

// The page of one window's web view. The view belongs to its window; once the window is gone the
// page stays reachable through weak handles but delivers nothing.
class WebPage final : public detail::Page {
 public:
  WebPage(std::string label, WebKitWebView* view);

  const std::string& label() const override { return label_; }
  void run_callback(std::uint32_t callback, std::string_view json) override;

  WebKitWebView* view() const { return view_; }
  void forget_view() { view_ = nullptr; }

 private:
  std::string label_;
  WebKitWebView* view_;
};

}  // namespace shell::gtk
