/*
 * Defines a GTK widget type that holds one child and reports the configured width and height as
 * its natural size, never less than the child's minimum. Request mode and allocation pass straight
 * through to the child, so only measure differs from a plain container. dispose unparents the
 * child before chaining up.
 */
#include "content_frame.h"

#include <algorithm>

struct _KbContentFrame {
  GtkWidget parent_instance;
  int width;
  int height;
};

G_DECLARE_FINAL_TYPE(KbContentFrame, kb_content_frame, KB, CONTENT_FRAME, GtkWidget)
G_DEFINE_FINAL_TYPE(KbContentFrame, kb_content_frame, GTK_TYPE_WIDGET)

namespace {

GtkSizeRequestMode request_mode(GtkWidget* frame) {
  return gtk_widget_get_request_mode(gtk_widget_get_first_child(frame));
}

void measure(GtkWidget* frame, GtkOrientation orientation, int for_size, int* minimum, int* natural,
             int* minimum_baseline, int* natural_baseline) {
  gtk_widget_measure(gtk_widget_get_first_child(frame), orientation, for_size, minimum, natural, minimum_baseline,
                     natural_baseline);
  // The child's minimum is kept. Natural is the configured size raised to that minimum: width 800
  // with a child minimum of 300 gives 800, while a minimum of 900 gives 900.
  const auto* self = KB_CONTENT_FRAME(frame);
  *natural = std::max(*minimum, orientation == GTK_ORIENTATION_HORIZONTAL ? self->width : self->height);
}

void size_allocate(GtkWidget* frame, int width, int height, int baseline) {
  gtk_widget_allocate(gtk_widget_get_first_child(frame), width, height, baseline, nullptr);
}

void dispose(GObject* frame) {
  if (GtkWidget* content = gtk_widget_get_first_child(GTK_WIDGET(frame))) gtk_widget_unparent(content);
  G_OBJECT_CLASS(kb_content_frame_parent_class)->dispose(frame);
}

}  // namespace

static void kb_content_frame_class_init(KbContentFrameClass* frame_class) {
  G_OBJECT_CLASS(frame_class)->dispose = dispose;
  auto* widget_class = GTK_WIDGET_CLASS(frame_class);
  widget_class->get_request_mode = request_mode;
  widget_class->measure = measure;
  widget_class->size_allocate = size_allocate;
}

static void kb_content_frame_init(KbContentFrame*) {}

namespace shell::gtk {

GtkWidget* content_frame_new(GtkWidget* content, int width, int height) {
  auto* frame = KB_CONTENT_FRAME(g_object_new(kb_content_frame_get_type(), nullptr));
  frame->width = width;
  frame->height = height;
  // The frame becomes the child's parent, and dispose releases it again.
  gtk_widget_set_parent(content, GTK_WIDGET(frame));
  return GTK_WIDGET(frame);
}

}  // namespace shell::gtk
