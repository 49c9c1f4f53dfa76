#pragma once
// Where a named picture or sound is looked for, in order, and what a file's
// bytes really hold. The core's read falls back to other endings when the
// asked file is missing, so a request for "Town.ogg" may come back with the
// bytes of Town.mid: content decides, the ending is only a hint.

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::ui::assets {

// Tileset sheet N with fallback M: N.png then N in Graphics/Tilesets, the same
// in Graphics/System, then M.png in Graphics/System and in Graphics/Tilesets
// (the fallback is a system sheet first). Blank names are skipped.
std::vector<std::string> tilesetSheetCandidates(std::string_view name, std::string_view fallback);

std::string characterSheetPath(std::string_view name);

// Endings a parallax is tried with after the remembered one: none, then
// .png, .PNG, .jpg, .JPG, .jpeg, .JPEG.
const std::vector<std::string>& parallaxEndings();
inline constexpr std::string_view kParallaxFolder = "Graphics/Parallaxes";
// Whether parallax data is JPEG: by a .jpg/.jpeg ending (any case) or base64
// text that begins as a JPEG file does.
bool parallaxIsJpeg(std::string_view ending, std::string_view base64);

// The files the asset field's play button tries: in each folder, the name
// with .ogg, .mp3, .wav, .m4a, .flac and as it is.
std::vector<std::string> audioPlayCandidates(const std::vector<std::string>& folders, std::string_view name);

enum class MediaContent { Unknown, Png, Jpeg, Gif, Bmp, Webp, Ogg, Mp3, Wav, Midi, Flac, Mp4 };

// What the leading bytes say the file is.
MediaContent sniffMedia(std::string_view bytes);
bool isAudioContent(MediaContent content);
bool isImageContent(MediaContent content);
// The media type of the content, or `hint` when the bytes say nothing known.
std::string mediaTypeFor(std::string_view bytes, std::string_view hint);

}  // namespace tavrel::ui::assets
