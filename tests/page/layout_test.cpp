// The page's layout in the real window, at its opening and at its smallest size: whatever the
// title, the preview keeps its width and the card its controls.

#include "page_window.h"

#include "x_display.h"

namespace page_test {
namespace {

class Layout : public PageTest {
 protected:
  void resize(e2e::Size size) {
    e2e::XDisplay(desktop_->display()).resize("Kestrel Bay", size);
    wait_until("innerWidth === " + std::to_string(size.width) + " && innerHeight === " + std::to_string(size.height));
  }
  // The widths of the preview, the card and the link field, in CSS pixels.
  std::string widths() {
    return evaluate(
        "['preview', 'url'].map((id) => document.getElementById(id))"
        ".concat(document.querySelector('.card')).map((element) => element.getBoundingClientRect().width)");
  }
  // Every box the card shows (position and size), and whether the page scrolls sideways.
  std::string card() {
    return evaluate(
        "[document.documentElement.scrollWidth > innerWidth, ...[...document.querySelectorAll('.card, .card *')]"
        ".filter((element) => element.getClientRects().length).map((element) => {"
        " const { x, y, width, height } = element.getBoundingClientRect(); return [x, y, width, height]; })]");
  }
};

TEST_F(Layout, AnUnbrokenTitleNeitherWidensThePreviewNorSqueezesTheCard) {
  struct Size {
    e2e::Size window;
    const char* widths;  // preview, link field, card
  };
  const Size sizes[] = {{{1320, 780}, "[420,708,758]"}, {{1260, 660}, "[420,648,698]"}};
  std::string word;
  while (word.size() < 75) word += "Kestrelbay";
  word.resize(75);
  std::string hashtags;
  for (const char* tag : {"music", "video", "shorts", "live", "concert", "kestrelbay", "viral", "trending", "fyp",
                          "foryou", "guitar", "cover", "acoustic", "singer", "song", "newmusic", "musician"})
    hashtags += std::string("#") + tag;
  const std::vector<std::string> titles{
      "Запись " + word + " с друзьями",
      hashtags + hashtags,
      "Полная версия: https://www.youtube.com/watch?v=k3StR3lBaY0&list=PLx0sYbCqOb8TBPRdmBHs5Iftvv9TPboYG&index=12",
  };
  int n = 0;
  for (const auto& size : sizes) {
    resize(size.window);
    auto answer = full_answer();
    answer.title = "Кестрел Бэй — живой концерт";
    show_video("plain" + std::to_string(n), answer);
    ASSERT_EQ(widths(), size.widths) << "with a title of ordinary words";
    const std::string expected = card();
    for (const auto& title : titles) {
      SCOPED_TRACE(std::to_string(size.window.width) + "×" + std::to_string(size.window.height) + ", " + title);
      answer.title = title;
      show_video("long" + std::to_string(n++), answer);
      EXPECT_EQ(text("title"), title);
      EXPECT_EQ(widths(), size.widths);
      EXPECT_EQ(card(), expected);
    }
  }
}

}  // namespace
}  // namespace page_test
