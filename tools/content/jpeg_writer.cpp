/*
 * Flattens a picture to packed RGB bytes, has libjpeg compress them into a memory buffer, and
 * copies the result into a vector or on to disk. libjpeg reports errors through a callback that
 * must not return, so a failure travels by longjmp out of the library and becomes a C++ exception
 * only once the C-style part has returned. The file writer encodes completely before it opens its
 * target, so an encoding failure leaves an existing file as it was.
 */
#include "jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace hk::content {

namespace {

// libjpeg ends the program on an error unless its handler jumps out.
struct ErrorManager {
  // Must stay the first member: JumpOut casts libjpeg's pointer to this base back to the whole
  // ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

void JumpOut(j_common_ptr info) {
  // The message is formatted before the jump, because the handler's caller destroys the compressor
  // that holds its details.
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->text);
  std::longjmp(errors->jump, 1);
}

// Plain C-style body: nothing with a destructor lives across the setjmp.
bool Compress(const unsigned char* rgb, int width, int height, int quality, unsigned char** buffer,
              unsigned long* size, ErrorManager* errors) {
  jpeg_compress_struct info;
  // Creating the compressor can itself report an error, so the handler and the jump target are set
  // up before it.
  info.err = jpeg_std_error(&errors->base);
  errors->base.error_exit = JumpOut;
  if (setjmp(errors->jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // The defaults halve the colour resolution in both directions; factors of 1 for each component
  // keep one colour sample per pixel.
  for (int i = 0; i < info.num_components; ++i) {
    info.comp_info[i].h_samp_factor = 1;
    info.comp_info[i].v_samp_factor = 1;
  }
  // Huffman tables fitted to this picture make the file smaller without changing a pixel.
  info.optimize_coding = TRUE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality) {
  std::vector<unsigned char> rgb;
  rgb.reserve(image.Pixels().size() * 3);
  for (const Rgb& p : image.Pixels()) {
    rgb.push_back(p.r);
    rgb.push_back(p.g);
    rgb.push_back(p.b);
  }
  ErrorManager errors{};
  // Starting from null makes jpeg_mem_dest allocate the buffer with malloc, so it is released with
  // free after the bytes are copied out.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = Compress(rgb.data(), image.Width(), image.Height(), quality, &buffer, &size, &errors);
  std::vector<std::uint8_t> out;
  if (ok) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok) throw std::runtime_error(std::string("JPEG encoder: ") + errors.text);
  return out;
}

void WriteJpeg(const std::filesystem::path& file, const Image& image, int quality) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = EncodeJpeg(image, quality);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(file.string() + ": not enough memory to encode it");
  } catch (const std::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
  // The error code is not looked at: if the folder is missing, opening the file fails and reports
  // it.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(file.string() + ": cannot create the JPEG file");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out write errors that the stream's destructor would swallow.
  if (!out.flush()) throw std::runtime_error(file.string() + ": cannot write the JPEG file");
}

}  // namespace hk::content
