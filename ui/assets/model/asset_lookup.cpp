/*
 * Builds the ordered paths under which a named picture or sound may be found, and tells from
 * leading bytes what a file holds. The path functions only join strings and never touch the disk,
 * so the caller tries the results in order. sniffMedia is the base for the content side:
 * mediaTypeFor turns its answer into a media type, and the two predicates sort its answers into
 * sound and picture.
 */
#include "ui/assets/model/asset_lookup.h"

#include <cctype>

#include "ui/assets/model/asset_types.h"

namespace tavrel::ui::assets {

// Trimming serves only the blank test; the paths keep the name's own spaces. For "A" and "B" the
// result is Tilesets/A.png, Tilesets/A, System/A.png, System/A, System/B.png, Tilesets/B.png, all
// under Graphics.
std::vector<std::string> tilesetSheetCandidates(std::string_view name, std::string_view fallback) {
  std::vector<std::string> out;
  const std::string n(name);
  const std::string m(fallback);
  if (!trimmed(n).empty()) {
    for (const char* folder : {"Graphics/Tilesets/", "Graphics/System/"}) {
      out.push_back(folder + n + ".png");
      out.push_back(folder + n);
    }
  }
  if (!trimmed(m).empty()) {
    out.push_back("Graphics/System/" + m + ".png");
    out.push_back("Graphics/Tilesets/" + m + ".png");
  }
  return out;
}

std::string characterSheetPath(std::string_view name) {
  return "Graphics/Characters/" + std::string(name) + ".png";
}

const std::vector<std::string>& parallaxEndings() {
  static const std::vector<std::string> endings = {"", ".png", ".PNG", ".jpg", ".JPG", ".jpeg", ".JPEG"};
  return endings;
}

bool parallaxIsJpeg(std::string_view ending, std::string_view base64) {
  std::string e(ending);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold.
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (e == ".jpg" || e == ".jpeg") return true;
  // The bytes FF D8 FF that open a JPEG are exactly these four base64 characters, so nothing needs
  // decoding.
  return base64.substr(0, 4) == "/9j/";
}

// The folder is the outer loop: every ending is tried in the first folder before the second one is
// looked at.
std::vector<std::string> audioPlayCandidates(const std::vector<std::string>& folders, std::string_view name) {
  std::vector<std::string> out;
  for (const std::string& folder : folders)
    for (const char* ending : {".ogg", ".mp3", ".wav", ".m4a", ".flac", ""})
      out.push_back(folder + "/" + std::string(name) + ending);
  return out;
}

MediaContent sniffMedia(std::string_view b) {
  // Short files are files too: a magic past the end is simply not there.
  auto at = [&](size_t pos, std::string_view magic) {
    // The position test must come first, since substr throws when it starts past the end. A
    // shortened piece simply compares unequal.
    return pos <= b.size() && b.substr(pos, magic.size()) == magic;
  };
  if (at(0, "\x89PNG\r\n\x1a\n")) return MediaContent::Png;
  if (at(0, "\xFF\xD8\xFF")) return MediaContent::Jpeg;
  if (at(0, "GIF87a") || at(0, "GIF89a")) return MediaContent::Gif;
  // Two letters are weak evidence, so the length of a BMP file header, 14 bytes, is asked for as
  // well.
  if (at(0, "BM") && b.size() >= 14) return MediaContent::Bmp;
  if (at(0, "RIFF") && at(8, "WEBP")) return MediaContent::Webp;
  if (at(0, "RIFF") && at(8, "WAVE")) return MediaContent::Wav;
  if (at(0, "MThd")) return MediaContent::Midi;
  // A RIFF-wrapped MIDI file (RMID) holds an ordinary one.
  if (at(0, "RIFF") && at(8, "RMID")) return MediaContent::Midi;
  if (at(0, "OggS")) return MediaContent::Ogg;
  if (at(0, "fLaC")) return MediaContent::Flac;
  // An MP4 file starts with a four-byte box size, so its mark sits at offset 4.
  if (at(4, "ftyp")) return MediaContent::Mp4;
  if (at(0, "ID3")) return MediaContent::Mp3;
  // An MP3 without an ID3 tag starts with a frame header, whose first eleven bits are set: FF FB
  // matches, as FB & E0 is E0. Tested last, being the loosest pattern.
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
      (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0)
    return MediaContent::Mp3;
  return MediaContent::Unknown;
}

// Mp4 counts as sound, so decodeImage turns away whatever has "ftyp" at offset 4.
bool isAudioContent(MediaContent c) {
  return c == MediaContent::Ogg || c == MediaContent::Mp3 || c == MediaContent::Wav ||
         c == MediaContent::Midi || c == MediaContent::Flac || c == MediaContent::Mp4;
}

bool isImageContent(MediaContent c) {
  return c == MediaContent::Png || c == MediaContent::Jpeg || c == MediaContent::Gif ||
         c == MediaContent::Bmp || c == MediaContent::Webp;
}

std::string mediaTypeFor(std::string_view bytes, std::string_view hint) {
  switch (sniffMedia(bytes)) {
    case MediaContent::Png:
      return "image/png";
    case MediaContent::Jpeg:
      return "image/jpeg";
    case MediaContent::Gif:
      return "image/gif";
    case MediaContent::Bmp:
      return "image/bmp";
    case MediaContent::Webp:
      return "image/webp";
    case MediaContent::Ogg:
      return "audio/ogg";
    case MediaContent::Mp3:
      return "audio/mpeg";
    case MediaContent::Wav:
      return "audio/wav";
    case MediaContent::Midi:
      return "audio/midi";
    case MediaContent::Flac:
      return "audio/flac";
    case MediaContent::Mp4:
      return "audio/mp4";
    case MediaContent::Unknown:
      break;
  }
  return std::string(hint);
}

}  // namespace tavrel::ui::assets
