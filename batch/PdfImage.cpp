/*
 * Decodes an in-memory PNG into a cairo surface and reports its pixel size. Every failure gives an
 * image without a surface, whose width and height read as 0.
 */
#include "PdfImage.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace
{
struct PngReader
{
    const unsigned char* data;
    size_t size;
    size_t position = 0;

    static cairo_status_t read (void* closure, unsigned char* destination, unsigned int length)
    {
        // Subtracting first keeps the check free of overflow, as position never exceeds size.
        auto& reader = *static_cast<PngReader*> (closure);
        if (length > reader.size - reader.position)
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy (destination, reader.data + reader.position, length);
        reader.position += length;
        return CAIRO_STATUS_SUCCESS;
    }
};
} // namespace

PdfImage PdfImage::fromPng (const void* data, size_t numBytes)
{
    PdfImage image;
    if (data == nullptr || numBytes == 0)
        return image;

    PngReader reader { static_cast<const unsigned char*> (data), numBytes };
    auto* surface = cairo_image_surface_create_from_png_stream (PngReader::read, &reader);
    // cairo reports a failed decode through the surface's status, so even a failed surface has to
    // be destroyed.
    if (cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width (surface) <= 0
        || cairo_image_surface_get_height (surface) <= 0)
    {
        cairo_surface_destroy (surface);
        return image;
    }
    // Copies of the image share this surface; the last one destroys it.
    image.surface.reset (surface, cairo_surface_destroy);
    return image;
}

int PdfImage::getWidth() const noexcept
{
    return surface != nullptr ? cairo_image_surface_get_width (surface.get()) : 0;
}

int PdfImage::getHeight() const noexcept
{
    return surface != nullptr ? cairo_image_surface_get_height (surface.get()) : 0;
}
