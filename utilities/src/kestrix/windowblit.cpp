/*
 * Wraps the back buffer's memory in a cairo image surface and paints the clipped box from it, with
 * no copy in between. The buffer must therefore stay locked for the whole call.
 */
#include "windowblit.h"

#include <algorithm>

#include "backbuffer.h"

bool BlitToWindow(cairo_t* target, const TBackBufferView& back, int x, int y, int w, int h) {
  if (!target || !back.IsLocked()) return false;
  const int left = std::max(x, 0), top = std::max(y, 0);
  // The right edge counts from the unclipped x: x = -5 with w = 20 paints columns 0 to 14.
  const int right = std::min(x + w, back.GetWidth()), bottom = std::min(y + h, back.GetHeight());
  if (right <= left || bottom <= top) return false;
  // The back buffer's 0x00RRGGBB pixels are cairo's RGB24 as they stand: no conversion.
  if (back.GetPitch() < cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, back.GetWidth())) return false;
  cairo_surface_t* frame = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(back.Row(0))), CAIRO_FORMAT_RGB24,
      back.GetWidth(), back.GetHeight(), int(back.GetPitch()));
  const bool ok = cairo_surface_status(frame) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_save(target);
    // SOURCE replaces the target's pixels instead of blending over them.
    cairo_set_operator(target, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(target, frame, 0, 0);
    cairo_rectangle(target, left, top, right - left, bottom - top);
    cairo_fill(target);
    cairo_restore(target);
  }
  cairo_surface_finish(frame);  // the back buffer is unlocked after this
  cairo_surface_destroy(frame);
  return ok;
}
