#pragma once

#include <cstddef>
#include <memory>

struct _cairo_surface;

/** A PNG image decoded from bytes in memory, for PdfDocument::drawImage. An image that does
    not decode is invalid and draws nothing. */
class PdfImage
{
public:
    /** An invalid image. */
    PdfImage() = default;

    /** Decodes PNG bytes (copied as needed); invalid when they are not a PNG cairo can read. */
    static PdfImage fromPng (const void* data, size_t numBytes);

    bool isValid() const noexcept { return surface != nullptr; }
    /** The size in pixels; 0 for an invalid image. */
    int getWidth() const noexcept;
    int getHeight() const noexcept;

private:
    friend class PdfDocument;
    std::shared_ptr<_cairo_surface> surface;
};
