/*
 * Generates the text of a C++ source file that compiles the application's context into the
 * program. `context_source` Brotli-compresses every page file once. It then emits three parts: one
 * static byte table per page file plus one for the window icon's pixels, a function that returns
 * the page assets as spans over those tables together with script hashes, and a function that
 * fills the context from the configuration, written out as literals. The tables and the spans find
 * each other by the name `asset_<index>`, so both parts must see the same page order and the same
 * compressed bytes.
 */
#include "context_source.h"

#include <charconv>

#include "cpp_literal.h"

namespace shell::generator {
namespace {

using codegen::string_literal;

// `std::to_chars` writes the shortest text that reads back as the same double, so 800.0 gives
// "800" and 0.5 gives "0.5". 32 characters is more than any double needs in that form.
std::string number(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// An absent value becomes the text std::nullopt, so the generated initializer leaves the optional
// empty.
std::string optional_number(const std::optional<double>& value) { return value ? number(*value) : "std::nullopt"; }

std::string boolean(bool value) { return value ? "true" : "false"; }

// Builds a braced initializer in which the separator precedes every element but the first. For
// example, {"a","b"} becomes {"a", "b"} and an empty list becomes {}.
std::string string_list(const std::vector<std::string>& list) {
  std::string out = "{";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + string_literal(list[i]);
  return out + "}";
}

// The index is the file's position in `page_files`, which links each data table to its span in
// `compiled_page_assets`.
std::string asset_name(std::size_t index) { return "asset_" + std::to_string(index); }

// A byte table with static storage; the literal's terminating NUL is not part of the data.
std::string byte_table(const std::string& name, std::string_view bytes) {
  // The emitted static_assert makes the generated file fail to compile if the literal's size is
  // not the byte count plus its NUL. For example, 1200 bytes must give a sizeof of 1201.
  return "constexpr std::uint8_t " + name + "[] =\n    " + string_literal(bytes) + ";\n" + "static_assert(sizeof " +
         name + " == " + std::to_string(bytes.size()) + " + 1);\n\n";
}

// The explicit size keeps the literal's trailing NUL out of the span. It must be the byte count of
// the table named by `name`.
std::string byte_span(const std::string& name, std::size_t size) {
  return "std::span<const std::uint8_t>(" + name + ", " + std::to_string(size) + ")";
}

// `compressed[i]` must belong to `page_files[i]`. The comment line records the uncompressed size,
// and the icon table always comes after the page tables.
std::string data_tables(const ContextInputs& in, const std::vector<std::string>& compressed) {
  std::string out;
  for (std::size_t i = 0; i < in.page_files.size(); ++i) {
    const PageFile& file = in.page_files[i];
    out += "// " + file.key + ", " + std::to_string(file.bytes.size()) + " bytes before compression\n";
    out += byte_table(asset_name(i), compressed[i]);
  }
  out +=
      "// " + std::to_string(in.window_icon.width) + " x " + std::to_string(in.window_icon.height) + ", 8-bit RGBA\n";
  out += byte_table("window_icon_rgba", in.window_icon.pixels);
  return out;
}

// Scripts are admitted by hash besides 'self'; the pages carry no inline script or style, so
// each page's own list is empty.
std::string page_assets_function(const ContextInputs& in, const std::vector<std::string>& compressed) {
  // Three braced lists for the PageAssets constructor: each file's key with its compressed span,
  // the hash of every .js file, and an entry for every .html file. A file with any other ending
  // gets only an asset entry.
  std::string assets, global_hashes, page_hashes;
  for (std::size_t i = 0; i < in.page_files.size(); ++i) {
    const PageFile& file = in.page_files[i];
    assets += "          {" + string_literal(file.key) + ", " + byte_span(asset_name(i), compressed[i].size()) + "},\n";
    // The hash covers the uncompressed bytes, the script text as the page runs it, not the Brotli
    // output.
    if (file.key.ends_with(".js")) global_hashes += "          " + string_literal(script_hash(file.bytes)) + ",\n";
    if (file.key.ends_with(".html")) page_hashes += "          {" + string_literal(file.key) + ", {}},\n";
  }
  return "shell::PageAssets compiled_page_assets() {\n"
         "  return shell::PageAssets(\n"
         "      {\n" +
         assets +
         "      },\n"
         "      {\n" +
         global_hashes +
         "      },\n"
         "      {\n" +
         page_hashes +
         "      });\n"
         "}\n\n";
}

// Designated initializers must follow the declaration order of the members, so this order has to
// match that of the window configuration's fields.
std::string window_entry(const WindowConfig& window) {
  return "  config.windows.push_back({\n"
         "      .label = " +
         string_literal(window.label) +
         ",\n"
         "      .url = " +
         string_literal(window.url) +
         ",\n"
         "      .title = " +
         string_literal(window.title) +
         ",\n"
         "      .width = " +
         number(window.width) +
         ",\n"
         "      .height = " +
         number(window.height) +
         ",\n"
         "      .min_width = " +
         optional_number(window.min_width) +
         ",\n"
         "      .min_height = " +
         optional_number(window.min_height) +
         ",\n"
         "      .resizable = " +
         boolean(window.resizable) +
         ",\n"
         "  });\n";
}

// Emits one {name, {sources}} entry per directive, in configuration order, with no trailing
// handling needed because each line ends in a comma.
std::string csp_entries(const SecurityConfig& security) {
  std::string out;
  for (const CspDirective& directive : security.csp)
    out += "      {" + string_literal(directive.name) + ", " + string_list(directive.sources) + "},\n";
  return out;
}

// Straight-line assembly in the order the shell documents; only the version is parsed here.
std::string app_context_function(const ContextInputs& in) {
  const Config& config = in.app.config;
  const Identity& identity = config.identity;
  std::string out =
      "shell::AppContext compiled_app_context(shell::PageAssets assets) {\n"
      "  shell::AppContext context;\n"
      "  shell::Config& config = context.config;\n"
      "  config.identity.product_name = " +
      string_literal(identity.product_name) +
      ";\n"
      "  config.identity.version = " +
      string_literal(identity.version) +
      ";\n"
      "  config.identity.identifier = " +
      string_literal(identity.identifier) + ";\n";
  // Windows are appended in configuration order; no window in the configuration leaves the list as
  // the context's default.
  for (const WindowConfig& window : config.windows) out += window_entry(window);
  // The package name repeats the product name, while `package_name` comes from the separate field
  // of the configuration file. Authors and description are emitted empty, and the version text is
  // parsed when the generated code runs.
  out += "  config.security.csp = {\n" + csp_entries(config.security) +
         "  };\n"
         "  config.page_api = " +
         boolean(config.page_api) +
         ";\n"
         "  config.page_folder = " +
         string_literal(config.page_folder) +
         ";\n"
         "  config.bundle.icons = " +
         string_list(config.bundle.icons) +
         ";\n"
         "  config.bundle.external_tools = " +
         string_list(config.bundle.external_tools) +
         ";\n"
         "  config.plugins.deep_link.desktop_schemes = " +
         string_list(config.plugins.deep_link.desktop_schemes) +
         ";\n"
         "  config.plugins.deep_link.mobile_domains = " +
         string_list(config.plugins.deep_link.mobile_domains) +
         ";\n"
         "  context.assets = std::move(assets);\n"
         "  context.package = {\n"
         "      .name = " +
         string_literal(identity.product_name) +
         ",\n"
         "      .version = shell::parse_package_version(" +
         string_literal(identity.version) +
         "),\n"
         "      .authors = \"\",\n"
         "      .description = \"\",\n"
         "      .package_name = " +
         string_literal(in.app.package_name) +
         ",\n"
         "  };\n"
         "  context.permissions =\n"
         "      std::make_shared<const shell::PermissionState>(shell::permissions::main_window_permission_state());\n"
         "  context.app_icon = std::nullopt;\n"
         "  context.default_window_icon = shell::Icon{\n"
         "      .rgba = " +
         byte_span("window_icon_rgba", in.window_icon.pixels.size()) +
         ",\n"
         "      .width = " +
         std::to_string(in.window_icon.width) +
         ",\n"
         "      .height = " +
         std::to_string(in.window_icon.height) +
         ",\n"
         "  };\n";
  // Page API scripts are emitted only when the configuration enables the page API: the core script
  // first, then each plug-in script in the order the plug-ins give them.
  if (config.page_api)
    out +=
        "  context.page_api_scripts = {std::string(shell::core_page_api_script())};\n"
        "  for (std::string_view script : shell::plugins::page_api_scripts()) "
        "context.page_api_scripts.emplace_back(script);\n";
  return out + "  return context;\n}\n";
}

}  // namespace

// Compressing here, once, lets the table and the span of each asset use the same bytes, so every
// span's size equals its table's data size.
std::string context_source(const ContextInputs& in) {
  std::vector<std::string> compressed;
  for (const PageFile& file : in.page_files) compressed.push_back(brotli_compress(file.bytes));
  return "// Generated by kb_context_gen from app.conf.json, the page folder and the window icon.\n"
         "#include \"app_context.h\"\n\n"
         "#include <cstdint>\n#include <memory>\n#include <optional>\n#include <span>\n#include <utility>\n\n"
         "#include \"shell/page_api.h\"\n#include \"shell/permissions/state.h\"\n#include \"shell/plugins.h\"\n\n"
         "namespace kestrel_bay {\nnamespace {\n\n" +
         data_tables(in, compressed) + "}  // namespace\n\n" + page_assets_function(in, compressed) +
         app_context_function(in) + "\n}  // namespace kestrel_bay\n";
}

}  // namespace shell::generator
