#pragma once

#include <webkit/webkit.h>

namespace shell::gtk {

// The window shows an application, not a site: its context menu offers only the editing commands,
// and only where they act (an editable field, selected text). Navigation (back, forward, stop,
// reload) would throw the page away.
void limit_context_menu(WebKitWebView* view);

}  // namespace shell::gtk
