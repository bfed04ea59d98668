/*
 * Builds in memory one large JSON text shaped like yt-dlp's single-video answer, as fixed input
 * for timing the answer reader. answer_fixture writes the top-level object and calls the helpers,
 * each appending one key and its value to the same string, so the order of calls is the order of
 * keys and the caller writes the commas between them. Beside the title, thumbnail, duration and
 * 100 formats that Info and Stream hold, much of the text goes to keys those records have no field
 * for. It mixes raw UTF-8 bytes with JSON escapes.
 */
#include "answer_fixture.h"

#include <string_view>

namespace kestrel_bay::bench {
namespace {

constexpr std::string_view video_id = "k3StR3lBaY0";

// The same 64-character signature block is repeated eight times, so every URL is over half a
// kilobyte; only the itag differs between formats.
std::string media_url(int itag) {
  std::string url = "https://rr5---sn-4g5ednsz.googlevideo.com/videoplayback?expire=1713021600&ei=cDMaZqCkLc2O";
  url += "&ip=203.0.113.7&id=o-AK3StR3lBaY0&itag=" + std::to_string(itag);
  url += "&source=youtube&requiressl=yes&xpc=EgVo2aDSNQ%3D%3D&mh=Qx&mm=31%2C29&mn=sn-4g5ednsz&ms=au%2Crdu";
  url += "&mv=m&mvi=5&pl=24&initcwndbps=1582500&vprv=1&svpuc=1&mime=video%2Fmp4&gir=yes&clen=117000000";
  url += "&dur=213.000&lmt=1712990000000000&mt=1712999700&fvip=4&keepalive=yes&c=ANDROID&txp=5532434";
  url += "&sparams=expire%2Cei%2Cip%2Cid%2Citag%2Csource%2Crequiressl%2Cxpc%2Cvprv%2Csvpuc%2Cmime&sig=";
  for (int i = 0; i < 8; ++i) url += "AJfQdSswRQIhAOqQ7zv5R3Xk2ZJ9rL0pN4bW8mT1qY6cV3hF7sD5gA0eK9uI2oP1";
  return url + "&lsparams=mh%2Cmm%2Cmn%2Cms%2Cmv%2Cmvi%2Cpl%2Cinitcwndbps&lsig=AHWaYeowRAIgKq";
}

void http_headers(std::string& out) {
  out += R"("http_headers": {"User-Agent": "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like )";
  out += R"(Gecko) Chrome/124.0.0.0 Safari/537.36", "Accept": "text/html,application/xhtml+xml,application/xml;)";
  out += R"(q=0.9,*/*;q=0.8", "Accept-Language": "en-us,en;q=0.5", "Sec-Fetch-Mode": "navigate"})";
}

// Six fragment entries per format; the comma goes before every entry but the first, as in the
// other list writers.
void fragments(std::string& out, int itag) {
  out += R"("fragments": [)";
  for (int i = 0; i < 6; ++i) {
    if (i) out += ", ";
    out += R"({"url": "https://rr5---sn-4g5ednsz.googlevideo.com/videoplayback/id/o-AK3StR3lBaY0/itag/)";
    out += std::to_string(itag) + "/sq/" + std::to_string(i) + R"(/range/0-1048576", "duration": 5.005})";
  }
  out += "]";
}

// Each format's values follow from n alone. When n is divisible by 4 the format is audio only,
// with no height, width or fps. Otherwise the height is 144 doubled n % 5 times, from 144 to 2304,
// and the width is height * 16 / 9 in integer arithmetic. For n = 1 that gives itag 101, height
// 288, width 512, webm and vp09 at 30 fps. For n = 0 it gives itag 100, id "100-drc", audio only,
// mp4.
void format(std::string& out, int n) {
  const int itag = 100 + n;
  const bool sound = n % 4 == 0;
  const int height = sound ? 0 : 144 << (n % 5);
  const std::string id = std::to_string(itag) + (n % 7 == 0 ? "-drc" : "");
  out += R"({"format_id": ")" + id + R"(", "format_note": ")" +
         (sound ? std::string("medium") : std::to_string(height) + "p");
  out += R"(", "format_index": null, "url": ")" + media_url(itag) + R"(", "manifest_url": null, )";
  out += R"("language": )" + std::string(sound ? R"("en")" : "null") + R"(, "ext": ")" + (n % 2 ? "webm" : "mp4");
  // Every tenth format (n = 9, 19, …) uses m3u8_native instead of https.
  out += R"(", "protocol": ")" + std::string(n % 10 == 9 ? "m3u8_native" : "https") + R"(", "preference": null, )";
  out += R"("quality": )" + std::to_string(n % 12) + R"(, "has_drm": false, "width": )";
  out += sound ? "null" : std::to_string(height * 16 / 9);
  out += R"(, "height": )" + (sound ? std::string("null") : std::to_string(height));
  out += R"(, "fps": )" + std::string(sound ? "null" : n % 3 ? "30" : "60");
  out += R"(, "vcodec": ")" + std::string(sound ? "none" : n % 2 ? "vp09.00.40.08" : "avc1.640028");
  out += R"(", "acodec": ")" + std::string(sound ? "mp4a.40.2" : "none") + R"(", "abr": )";
  out += sound ? "129.478" : "0";
  // std::to_string prints six decimals, so n = 0 gives a tbr of 48.250000.
  out += R"(, "tbr": )" + std::to_string(n * 37.5 + 48.25) + R"(, "asr": )" + (sound ? "44100" : "null");
  // Formats with n % 5 == 4 (4, 9, 14, …) have a null filesize beside their filesize_approx, so
  // the fixture holds both missing and present exact sizes.
  out += R"(, "filesize": )" + (n % 5 == 4 ? std::string("null") : std::to_string(1000000 + n * 7919));
  out += R"(, "filesize_approx": )" + std::to_string(1100000 + n * 8111);
  out += R"(, "dynamic_range": "SDR", "container": "mp4_dash", "downloader_options": {"http_chunk_size": 10485760}, )";
  // These values are the same in every format, whatever its n.
  out += R"("audio_ext": "none", "video_ext": "mp4", "vbr": 1250.77, "resolution": "1280x720", "aspect_ratio": 1.78, )";
  http_headers(out);
  out += ", ";
  fragments(out, itag);
  // The j delimiter lets the raw string hold the closing parenthesis inside the text.
  out += R"(, "format": ")" + id + R"j( - 1280x720 (720p)"})j";
}

// 42 thumbnails, with preferences running from -42 up to -1.
void thumbnails(std::string& out) {
  out += R"("thumbnails": [)";
  for (int i = 0; i < 42; ++i) {
    if (i) out += ", ";
    out += R"({"url": "https://i.ytimg.com/vi_webp/)" + std::string(video_id) + "/" + std::to_string(i);
    out += R"(.webp?v=65f1c0a2", "preference": )" + std::to_string(i - 42) + R"(, "id": ")" + std::to_string(i);
    out += R"(", "height": 1080, "width": 1920, "resolution": "1920x1080"})";
  }
  out += "]";
}

void description(std::string& out) {
  out += R"("description": ")";
  for (int i = 0; i < 60; ++i) {
    out += "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F \xE2\x84\x96" + std::to_string(i);
    out += R"( \u2014 \"Kestrel\" live at the harbour, 2024. Follow us: https://example.org/kestrel\/bay \u00b7 )";
    out += R"(Lyrics: Over the bay the kestrel hangs, \ud83c\udfb5 wings held still against the wind.\n)";
  }
  out += R"(")";
}

void captions(std::string& out) {
  out += R"("automatic_captions": {)";
  for (int language = 0; language < 150; ++language) {
    // Two-letter codes come from the index: language 0 is "aa", 27 is "bb" and 149 is "tf". Since
    // 150 is below 26 * 26, no two codes repeat.
    const std::string code = {static_cast<char>('a' + language % 26), static_cast<char>('a' + language / 26)};
    if (language) out += ", ";
    out += "\"" + code + R"(": [)";
    for (const std::string_view ext : {"json3", "srv1", "srv2", "srv3", "ttml", "vtt"}) {
      // json3 is first in the list, so the comma is written before every other ext.
      if (ext != "json3") out += ", ";
      out += R"({"ext": ")" + std::string(ext) + R"(", "url": "https://www.youtube.com/api/timedtext?v=)";
      out += std::string(video_id) + "&ei=cDMaZqCkLc2Ov_IP8bWl4AQ&caps=asr&opi=112496729&xoaf=5&hl=en&ip=0.0.0.0";
      out += "&ipbits=0&expire=1713043200&sparams=ip%2Cipbits%2Cexpire%2Cv%2Cei%2Ccaps%2Copi%2Cxoaf&signature=";
      out += "8F1B0C2D3E4F5A6B7C8D9E0F1A2B3C4D5E6F7A8B.9C0D1E2F3A4B5C6D7E8F9A0B1C2D3E4F5A6B7C8D&key=yt8&kind=asr";
      out += "&pot=MnQ4KxzD0bGlgNBa9Y3Kf7pX2eRw1TqLsVhJc6UoZmIy5Ei8AuOr4Wn3Bd0Pg9Ft2Hk7Sx1Cv6Nj5Ql8Mz4Gb3Ye0Rp9Dw2Ka7";
      out += "Lf1Tm6Uh5Ix8Ov4Es3Zn0Ac9Jq2By7Gw1Pk6Rd5Nt8Sf4Lx3Mv0He9Uj2Cq7Oz1Ib6Ky5Wg8Ta4Dn3Rs0Vm9Fp2El7Hx1Bu6Qc5";
      out += "Nz8Jy4Kd3Gt0Wo9Sv2Pb7Ri1Ma6Lc5Ue8Xh4Fn3Qk0Yj9Dz2Ts7Cw1Vb6Gm5Oy8Hr4Ep3Ju0Ka9Nd2Sl7Zf1Xq6Wc5Bt8Li4";
      out += "&potc=1&pot_exp=1713043200&variant=gemini&xorb=2&xobt=3&xovt=3&cbrand=apple&cbr=Safari";
      out += "&lang=en&tlang=" + code + "&fmt=" + std::string(ext) + R"(", "name": "Language )" + code +
             R"( from English"})";
    }
    out += "]";
  }
  out += "}";
}

}  // namespace

std::string answer_fixture() {
  std::string out;
  // One mebibyte is reserved up front, so appending does not reallocate until the text passes that
  // size.
  out.reserve(1 << 20);
  out += R"({"id": ")" + std::string(video_id) + R"(", "title": "Kestrel Bay \u2014 )";
  out += "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F";
  // The j delimiter lets the raw string hold the closing parenthesis of the title.
  out += R"j( (Official Video)", "formats": [)j";
  for (int n = 0; n < 100; ++n) {
    if (n) out += ", ";
    format(out, n);
  }
  out += "], ";
  thumbnails(out);
  out += R"(, "thumbnail": "https://i.ytimg.com/vi_webp/)" + std::string(video_id) + R"(/maxresdefault.webp", )";
  description(out);
  out += R"(, "channel_id": "UCk3StR3lBaY0k3StR3lBaY0", "duration": 213, "view_count": 48213377, )";
  out += R"("average_rating": null, "age_limit": 0, "categories": ["Music"], "tags": ["kestrel", "bay", "live"], )";
  out += R"("playable_in_embed": true, "live_status": "not_live", "heatmap": [)";
  for (int i = 0; i < 100; ++i) {
    if (i) out += ", ";
    // std::to_string gives six decimals, so i = 1 starts at 2.130000. The value is "0." followed
    // by 1000 + i * 37, running from 0.1000 at i = 0 to 0.4663 at i = 99, which is always a valid
    // number.
    out += R"({"start_time": )" + std::to_string(i * 2.13) + R"(, "end_time": )" + std::to_string((i + 1) * 2.13);
    out += R"(, "value": 0.)" + std::to_string(1000 + i * 37) + "}";
  }
  out += "], ";
  captions(out);
  out += R"(, "subtitles": {}, "chapters": null, "like_count": 912345, "upload_date": "20240412", )";
  out += R"("availability": "public", "epoch": 1713000000, "_type": "video", "_version": {"version": "2024.04.09"}})";
  return out;
}

}  // namespace kestrel_bay::bench
