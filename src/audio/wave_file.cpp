#include "audio/wave_file.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "runtime/error_text.h"
#include "runtime/file_path.h"
#include "runtime/input_file.h"
#include "runtime/utf8.h"

namespace hk {

namespace {

// The game's effects last a second or two, its rotor loop a few. A longer
// sound only costs memory: the file, its samples, and their copy at the
// mixer's rate are all held at once while it converts, so a 200 MB file took
// well over a gigabyte. Both limits leave far more than any effect needs.
constexpr std::uint64_t kMaxWaveFileBytes = 16ULL << 20;
constexpr std::uint64_t kMaxSoundSeconds = 60;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// How a format tag says the samples are stored, in words.
std::string TagName(std::uint16_t tag) {
  switch (tag) {
    case WAVE_FORMAT_PCM: return "plain samples";
    case WAVE_FORMAT_IEEE_FLOAT: return "floating-point samples";
    case 2: return "compressed (ADPCM) samples";
    case 6: return "compressed (A-law) samples";
    case 7: return "compressed (mu-law) samples";
    case 0x55: return "compressed (MP3) samples";
    case 0: return "samples of an unknown kind";
    default: return "samples of kind " + std::to_string(tag);
  }
}

// A chunk's bytes inside the file.
struct Chunk {
  std::size_t offset;
  std::uint32_t size;
};

class WaveReader {
 public:
  WaveReader(std::string hostPath, std::vector<std::uint8_t> bytes)
      : path_(std::move(hostPath)), bytes_(std::move(bytes)) {}

  [[noreturn]] void Fail(const std::string& fault) const { throw std::runtime_error(Printable(path_, kQuotedPathChars) + ": " + fault); }

  // Enters the "RIFF" chunk of form "WAVE". A form size larger than the file
  // is let be (writers that cannot seek back leave it so); its chunks are
  // then read up to the end of the file.
  void EnterForm() {
    if (bytes_.size() < 12 || !Is(0, "RIFF") || !Is(8, "WAVE")) Fail("not a RIFF WAVE file");
    formEnd_ = std::min<std::size_t>(bytes_.size(), 8 + static_cast<std::size_t>(U32(&bytes_[4])));
  }

  // The first chunk of the form with this id, searched from the form's first
  // chunk. Chunks are word aligned: an odd size is followed by a pad byte.
  std::optional<Chunk> Find(const char* id) const {
    std::size_t at = 12;
    while (at + 8 <= formEnd_) {
      const std::uint32_t size = U32(&bytes_[at + 4]);
      if (size > bytes_.size() - (at + 8))
        Fail("the \"" + IdAt(at) + "\" chunk (" + std::to_string(size) + " bytes) runs past the end of the file");
      if (Is(at, id)) return Chunk{at + 8, size};
      at += 8 + static_cast<std::size_t>(size) + (size & 1);
    }
    return std::nullopt;
  }

  TWaveFormat ReadFormat() const {
    const auto fmt = Find("fmt ");
    if (!fmt) Fail("no \"fmt \" chunk");
    if (fmt->size < 16)
      Fail("the \"fmt \" chunk is " + std::to_string(fmt->size) + " bytes long, shorter than the 16 of a wave format");
    const std::uint8_t* p = &bytes_[fmt->offset];
    TWaveFormat format;
    format.FormatTag = U16(p);
    format.Channels = U16(p + 2);
    format.SamplesPerSec = U32(p + 4);
    format.AvgBytesPerSec = U32(p + 8);
    format.BlockAlign = U16(p + 12);
    format.BitsPerSample = U16(p + 14);
    // Other tags carry a count of extra bytes; a 16-byte chunk has none.
    if (format.FormatTag != WAVE_FORMAT_PCM && fmt->size >= 18) {
      const std::uint16_t extra = U16(p + 16);
      if (18u + extra > fmt->size)
        Fail("the \"fmt \" chunk is shorter than its " + std::to_string(extra) + " extra format bytes");
      format.Extra.assign(p + 18, p + 18 + extra);
    }
    return format;
  }

  const std::uint8_t* At(std::size_t offset) const { return bytes_.data() + offset; }

 private:
  bool Is(std::size_t at, const char* id) const { return std::equal(id, id + 4, bytes_.begin() + at); }
  std::string IdAt(std::size_t at) const {
    std::string id;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = static_cast<char>(bytes_[at + i]);
      id += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return id;
  }

  std::string path_;
  std::vector<std::uint8_t> bytes_;
  std::size_t formEnd_ = 0;
};

std::string DescribeFormat(const TWaveFormat& f) {
  return TagName(SampleFormatTag(f)) + ", " + std::to_string(f.Channels) + " channels, " +
         std::to_string(f.BitsPerSample) + " bits, " + std::to_string(f.SamplesPerSec) + " Hz, " +
         std::to_string(f.BlockAlign) + " bytes a frame";
}

}  // namespace

SoundBufferRef LoadWaveSound(TSoundDevice& device, const std::string& path) {
  const std::string host = HostPath(path);
  OpenedFile opened = OpenInputFile(host, kMaxWaveFileBytes);
  if (!opened) {
    if (opened.missing) throw std::runtime_error("Could not find " + Printable(host, kQuotedPathChars));
    throw std::runtime_error(Printable(host, kQuotedPathChars) + ": " + opened.refusal);
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened.size));
  if (std::fread(bytes.data(), 1, bytes.size(), opened.file.get()) != bytes.size())
    throw std::runtime_error(Printable(host, kQuotedPathChars) + ": the file could not be read");

  WaveReader reader(host, std::move(bytes));
  reader.EnterForm();
  const TWaveFormat format = reader.ReadFormat();
  const auto data = reader.Find("data");
  if (!data) reader.Fail("no \"data\" chunk");
  if (!WaveFormatPlayable(format)) reader.Fail("unsupported sample format (" + DescribeFormat(format) + ")");
  if (const std::uint64_t frames = data->size / format.BlockAlign; frames > kMaxSoundSeconds * format.SamplesPerSec)
    reader.Fail("the sound lasts " + std::to_string(frames / format.SamplesPerSec) + " seconds, longer than the " +
                std::to_string(kMaxSoundSeconds) + " a sound of the game may last");

  // The same file as an earlier load: its converted samples serve again.
  if (SoundBufferRef same = device.FindLoaded(host, format, reader.At(data->offset), data->size)) return same;

  SoundBufferRef buffer;
  if (const HResult r = device.CreateSoundBuffer(format, data->size, buffer); Failed(r) || !buffer)
    reader.Fail("the sound device refused its buffer of " + std::to_string(data->size) + " bytes: " +
                FailureReason(Failed(r) ? r : E_FAIL_CODE));
  std::uint8_t* target = nullptr;
  std::uint32_t length = 0;
  if (const HResult r = buffer->Lock(&target, &length); Failed(r))
    reader.Fail("the sound buffer could not be locked: " + std::string(FailureReason(r)));
  std::copy_n(reader.At(data->offset), std::min(length, data->size), target);
  if (const HResult r = buffer->Unlock(); Failed(r))
    reader.Fail("the sound could not be converted for playing: " + std::string(FailureReason(r)));
  device.NoteLoaded(host, buffer);
  return buffer;
}

}  // namespace hk
