// The decompressors behind the layer: uncompressed DIB frames converted by our own exact code,
// and every compressed format that libavcodec decodes, converted by libswscale.
#pragma once

#include "platform/vfw/vfw.h"

#include <cstdint>
#include <memory>

namespace vfw {

// The output layouts the decompressors write: BI_RGB with 16 (5-5-5), 24 or 32 bits, or
// BI_BITFIELDS with 16 bits 5-6-5 or 5-5-5, or 32 bits FF0000/FF00/FF; rows bottom-up for a
// positive height, top-down for a negative one.
enum class PixelLayout { None, Rgb555, Rgb565, Bgr24, Bgr32 };

// The layout of an output format, None when the decompressors cannot write it.
PixelLayout OutputLayout(const BitmapInfo& out);

// The raw DIB path for BI_RGB, BI_BITFIELDS, "DIB ", "RGB " and "RAW " sources, else the
// libavcodec decoder that the source's compression (or, when that names none, the handler)
// maps to. None when no decoder fits, the sizes of source and output differ or the output
// layout is not one of the above.
std::unique_ptr<Decompressor> MakeLibavDecompressor(uint32_t handler, const BitmapInfo& in,
                                                    const BitmapInfo& out);

} // namespace vfw
