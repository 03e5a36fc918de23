// Build tool: decodes a PNG with GdkPixbuf (the decoder GTK itself uses) and writes its pixels as
// raw, non-premultiplied RGBA rows, for the window icon compiled into the program.
// Usage: velqor_icon_pixels IN.png OUT.rgba
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: velqor_icon_pixels IN.png OUT.rgba\n", stderr);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
  if (pixbuf == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
    g_error_free(error);
    return 1;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || !gdk_pixbuf_get_has_alpha(pixbuf) ||
      gdk_pixbuf_get_n_channels(pixbuf) != 4) {
    std::fprintf(stderr, "%s: expected 8-bit RGBA\n", argv[1]);
    g_object_unref(pixbuf);
    return 1;
  }
  // Rows may be padded in memory; the output has none.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  for (int y = 0; y < height; ++y) {
    out.write(reinterpret_cast<const char*>(pixels + static_cast<std::ptrdiff_t>(y) * stride),
              static_cast<std::streamsize>(width) * 4);
  }
  g_object_unref(pixbuf);
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
