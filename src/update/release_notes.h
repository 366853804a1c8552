// The release-notes page: an update's Markdown notes rendered as HTML
// (CommonMark with tables and strikethrough) inside a fixed HTML5 template.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace update {

inline constexpr std::string_view kReleaseNotesFileName = "ReleaseNotes.html";
inline constexpr std::string_view kNoReleaseNotes = "(No release notes)";

// The page, or nullopt when there are no notes.
std::optional<std::string> render_release_notes_page(const std::optional<std::string>& markdown);

// The notes as HTML; raw HTML in the notes is kept.
std::string markdown_to_html(std::string_view markdown);

}  // namespace update
