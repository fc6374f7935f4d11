/*
 * Lets a unique_ptr drop one GObject reference when it is destroyed; the object lives on while
 * others hold references.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace Varnok::Components {

struct GObjectUnref {
    void operator()(void* object) const noexcept {
        if (object != nullptr) g_object_unref(object);
    }
};

// Owns one GObject reference.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace Varnok::Components
