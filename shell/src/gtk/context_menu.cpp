#include "context_menu.h"

#include <algorithm>
#include <array>
#include <vector>

namespace shell::gtk {
namespace {

constexpr std::array editing_actions{WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                     WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL};

bool is_editing_item(WebKitContextMenuItem* item) {
  return !webkit_context_menu_item_is_separator(item) &&
         std::ranges::find(editing_actions, webkit_context_menu_item_get_stock_action(item)) != editing_actions.end();
}

// Keeps WebKit's own editing items (their labels, order and sensitivity follow the hit) and drops
// everything else; returning TRUE shows no menu at all.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit) && !webkit_hit_test_result_context_is_selection(hit))
    return TRUE;
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    auto* menu_item = static_cast<WebKitContextMenuItem*>(item->data);
    if (!is_editing_item(menu_item)) dropped.push_back(menu_item);
  }
  for (auto* item : dropped) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void limit_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace shell::gtk
