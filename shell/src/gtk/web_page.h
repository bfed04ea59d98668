#pragma once

#include "../page.h"

#include <webkit/webkit.h>

#include <string>

namespace shell::gtk {

// The document that one window's web view shows. The view belongs to its window; once the window is
// gone, or the view has replaced the document with another, the page stays reachable through weak
// handles but delivers nothing.
class WebPage final : public detail::Page {
 public:
  WebPage(std::string label, WebKitWebView* view);

  const std::string& label() const override { return label_; }
  void run_callback(std::uint32_t callback, std::string_view json) override;

  WebKitWebView* view() const { return view_; }
  void forget_view() { view_ = nullptr; }

  // Whether the view has committed this page's document; the next commit is another document's.
  bool committed() const { return committed_; }
  void commit() { committed_ = true; }

 private:
  std::string label_;
  WebKitWebView* view_;
  bool committed_ = false;
};

}  // namespace shell::gtk
