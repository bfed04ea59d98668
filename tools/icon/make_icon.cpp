// Draws the application icon: a rounded blue square with a white play triangle, 512 × 512 RGBA.
#include <cairo.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int size = 512;
constexpr double corner_radius = 112;

void rounded_square(cairo_t* cr) {
  constexpr double r = corner_radius;
  constexpr double quarter = 3.14159265358979323846 / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, size - r, r, r, -quarter, 0);
  cairo_arc(cr, size - r, size - r, r, 0, quarter);
  cairo_arc(cr, r, size - r, r, quarter, 2 * quarter);
  cairo_arc(cr, r, r, r, 2 * quarter, 3 * quarter);
  cairo_close_path(cr);
}

// Shifted right of the middle so that its centroid sits at the centre.
void play_triangle(cairo_t* cr) {
  cairo_move_to(cr, 200, 150);
  cairo_line_to(cr, 372, 256);
  cairo_line_to(cr, 200, 362);
  cairo_close_path(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
    return 2;
  }
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);

  rounded_square(cr.get());
  cairo_set_source_rgb(cr.get(), 0x1d / 255.0, 0x4e / 255.0, 0xd8 / 255.0);
  cairo_fill(cr.get());

  // Filled and stroked with round joins: a triangle with softened corners.
  play_triangle(cr.get());
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr.get(), 24);
  cairo_fill_preserve(cr.get());
  cairo_stroke(cr.get());

  if (const cairo_status_t status = cairo_surface_write_to_png(surface.get(), argv[1]);
      status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "%s: %s\n", argv[1], cairo_status_to_string(status));
    return 1;
  }
}
