#pragma once
// Owning pointers to GLib-family objects, released by scope.

#include <glib-object.h>

#include <memory>

namespace shell::gtk {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct FreeString {
  void operator()(char* text) const { g_free(text); }
};
using StringPtr = std::unique_ptr<char, FreeString>;

}  // namespace shell::gtk
