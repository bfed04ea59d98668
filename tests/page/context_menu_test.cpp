// The window's context menu, opened with the right mouse button through the X server: the editing
// commands where they act (the link field, selected text), and no menu anywhere else.

#include "page_window.h"

#include "x_display.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

namespace page_test {
namespace {

class ContextMenu : public PageTest {
 protected:
  // A right click on the first element that `selector` matches: `from_left` pixels from its left
  // edge, or in its middle.
  void right_click(std::string_view selector, std::optional<int> from_left = std::nullopt) {
    const std::string at = evaluate(
        "((r) => [Math.round(r.x + " + (from_left ? std::to_string(*from_left) : "r.width / 2") +
        "), Math.round(r.y + r.height / 2)])(document.querySelector(" + js(selector) + ").getBoundingClientRect())");
    int left = 0, top = 0;
    ASSERT_EQ(std::sscanf(at.c_str(), "[%d,%d]", &left, &top), 2) << at;
    x().click("Kestrel Bay", left, top, 3);
  }
  // Whether a menu opens within `timeout`: it shows, and it has taken the keyboard unless only its
  // showing counts (keys pressed before would go to the page).
  bool menu_opens(std::chrono::milliseconds timeout, bool showing_counts = false) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto before_deadline = [&] { return std::chrono::steady_clock::now() < deadline; };
    while (x().popups() == 0) {
      if (!before_deadline()) return false;
      std::this_thread::sleep_for(20ms);
    }
    if (showing_counts) return true;
    // The menu takes the keyboard just after it shows; a look meanwhile, which grabs the keyboard
    // for an instant, would make its grab fail. So the first look comes a moment later.
    std::this_thread::sleep_for(300ms);
    do {
      if (x().keyboard_taken()) return true;
      std::this_thread::sleep_for(20ms);
    } while (before_deadline());
    return false;
  }
  // Chooses an item of the open menu with the keyboard, as GTK's menus take it: the first item
  // that applies has the focus, Down moves to the next, Up from the first to the last; then Return.
  void choose(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
      x().press({key});
      std::this_thread::sleep_for(200ms);
    }
    x().press({"Return"});
    std::this_thread::sleep_for(500ms);
    // After some commands GTK leaves the menu on screen; it has done its work all the same.
    if (x().popups() > 0) close_menu();
  }
  // Escape closes the menu; a menu just opened may miss the first press.
  void close_menu() {
    for (int press = 0; press < 10 && x().popups() > 0; ++press) {
      x().press({"Escape"});
      for (int wait = 0; wait < 25 && x().popups() > 0; ++wait) std::this_thread::sleep_for(20ms);
    }
    if (x().popups() > 0) FAIL() << "the menu stays open";
  }
  // The link field: its value and the selected range.
  std::string field() {
    return evaluate(
        "((field) => [field.value, field.selectionStart, field.selectionEnd])(document.getElementById('url'))");
  }
  e2e::XDisplay& x() {
    if (!x_display_) x_display_ = std::make_unique<e2e::XDisplay>(desktop_->display());
    return *x_display_;
  }

 private:
  std::unique_ptr<e2e::XDisplay> x_display_;
};

// Navigation (back, forward, stop, reload) would throw the page away, and opening or saving a link
// or an image is not this window's business: where there is nothing to edit there is no menu.
TEST_F(ContextMenu, NoMenuWhereThereIsNothingToEdit) {
  show_video("abc", full_answer());
  // A menu does open in the field, so that the absence below is not the test's blindness.
  right_click("#url");
  ASSERT_TRUE(menu_opens(10s));
  close_menu();
  for (const char* selector :
       {".card h2", ".columns", "#telegram", ".poster", "#title", "#modes .chip", "#download", "#folder"}) {
    right_click(selector);
    EXPECT_FALSE(menu_opens(1500ms, true)) << selector;
    if (x().popups() > 0) close_menu();
  }
}

// Its items, in order: cut, copy, paste, select all; cut and copy apply only to a selection.
TEST_F(ContextMenu, TheLinkFieldsMenuCutsCopiesPastesAndSelectsAll) {
  const std::string text = "https://youtu.be/abc";
  const std::string all = "[" + js(text) + ",0,20]";
  evaluate("document.getElementById('url').value = " + js(text) + ", document.getElementById('url').select()");
  // A right click on the selected text keeps the selection.
  right_click("#url", 16);
  ASSERT_TRUE(menu_opens(10s));
  EXPECT_EQ(field(), all);
  choose({});
  wait_until("document.getElementById('url').value === ''");

  right_click("#url");
  ASSERT_TRUE(menu_opens(5s));
  choose({});
  wait_until("document.getElementById('url').value === " + js(text));

  evaluate("document.getElementById('url').setSelectionRange(3, 3)");
  right_click("#url");
  ASSERT_TRUE(menu_opens(5s));
  choose({"Up"});
  EXPECT_EQ(field(), all);

  right_click("#url", 16);
  ASSERT_TRUE(menu_opens(5s));
  choose({"Down"});
  EXPECT_EQ(field(), all) << "copying leaves the field as it was";
  evaluate("document.getElementById('url').value = ''");
  x().press("Kestrel Bay", {"Control_L", "v"});
  wait_until("document.getElementById('url').value === " + js(text));
}

TEST_F(ContextMenu, SelectedTextCanBeCopied) {
  evaluate("getSelection().selectAllChildren(document.querySelector('.card h2'))");
  right_click(".card h2", 10);
  ASSERT_TRUE(menu_opens(10s));
  choose({});
  evaluate("document.getElementById('url').focus()");
  x().press("Kestrel Bay", {"Control_L", "v"});
  wait_until("document.getElementById('url').value === 'Скачать новое видео'");
}

}  // namespace
}  // namespace page_test
