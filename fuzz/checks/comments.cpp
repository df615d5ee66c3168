// Comments read back from a page, and carried through a conversion.
#include "fuzz/properties.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fuzz/checks/check_support.h"
#include "marlgate.h"

namespace marlgate::fuzz {
namespace {

// A link of the round trip: an address and the comment typed at it.
struct CommentedLink {
  std::string url, comment;
};

// Links with any address (quotes, markers, "</A>", control characters: the
// page writes it so that it cannot leave its attribute) and a comment that
// holds neither the end marker nor the link marker (a comment read from a
// page ends at the one and is cut at the other); no address twice as the
// page writes it.
std::vector<CommentedLink> CommentedLinks(std::string_view input) {
  constexpr std::size_t kMostLinks = 64;
  std::vector<CommentedLink> links;
  std::unordered_set<std::string> seen;
  LineSplitter lines(input);
  std::string_view line;
  while (links.size() < kMostLinks && lines.Next(line)) {
    const std::size_t tab = line.find('\t');
    std::string url = "http://";
    url += line.substr(0, tab);
    std::string comment(tab == npos ? std::string_view("Comment Area") : line.substr(tab + 1));
    for (char& c : comment)
      if (c == '\x01') c = '\n';  // comments may span lines
    std::string scratch;
    if (Contains(comment, kCommentEnd) || Contains(comment, kLinkMarker) ||
        !seen.insert(ToLowerAscii(AddressAsWritten(url, scratch))).second)
      continue;
    links.push_back({std::move(url), std::move(comment)});
  }
  return links;
}

std::string CommentRoundTripProblems(std::string_view input) {
  const auto links = CommentedLinks(input);
  State page;
  SeedDefinitions(page);
  ResetTree(page);
  const std::string folderKey = MakeFolderKey(page, "Folder");
  (void)page.tree.Add(kRootKey, folderKey, "Folder");
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::string_view parent = i % 2 ? std::string_view(folderKey) : kRootKey;
    (void)page.tree.Add(parent, links[i].url, "title");
    std::string scratch;
    page.comments.AddIfAbsent(AddressAsWritten(links[i].url, scratch), links[i].comment);
  }
  FinishReading(page);
  ConvertTree(page);

  State reread;
  LoadCommentsFromText(reread, page.output);
  std::string scratch;
  for (const auto& link : links) {
    // Read back under the address as the page writes it.
    const auto found = reread.comments.Find(AddressAsWritten(link.url, scratch));
    if (!found) return "the comment of " + Quoted(link.url) + " was not read back";
    if (*found != link.comment) return Differs("comment of " + link.url, *found, link.comment);
  }
  return {};
}

bool IsWebAddress(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

std::string CommentsTableProblems(const State& state, std::string_view input,
                                  const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    if (!IsWebAddress(url)) return "comment stored for " + Quoted(url);
    if (Contains(url, "\"")) return "comment address holds a double quote: " + Quoted(url);
    const auto comment = state.comments.Find(url);
    if (!comment || !Contains(input, *comment))
      return "the comment of " + Quoted(url) + " is not a cut of the page";
  }
  return {};
}

// The addresses in the page that LoadComments may have stored.
std::vector<std::string> CandidateUrls(std::string_view page) {
  std::vector<std::string> urls;
  for (std::string_view scheme : {"http://", "https://"}) {
    for (std::size_t at = page.find(scheme); at != npos; at = page.find(scheme, at + 1)) {
      const std::size_t quote = page.find('"', at);
      urls.emplace_back(page.substr(at, quote == npos ? npos : quote - at));
    }
  }
  return urls;
}

using Notes = std::vector<std::pair<std::string, std::string>>;

// The notes of a page's text handed over in pieces: one cut where the input
// says, then pieces of a size it says too.
Notes NotesOfPieces(std::string_view text) {
  Notes notes;
  PageNotesOfPieces pieces([&notes](std::string_view url, std::string_view comment) {
    notes.emplace_back(url, comment);
  });
  const std::size_t first = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % text.size();
  const std::size_t size = text.size() < 2 ? 1 : static_cast<unsigned char>(text[1]) % 97 + 1;
  pieces.Add(text.substr(0, first));
  for (std::size_t at = first; at < text.size(); at += size) pieces.Add(text.substr(at, size));
  pieces.End();
  return notes;
}

std::string PiecesProblems(std::string_view input) {
  Notes whole;
  ForEachPageNote(input, [&whole](std::string_view url, std::string_view comment) {
    whole.emplace_back(url, comment);
  });
  const Notes pieces = NotesOfPieces(input);
  if (pieces.size() != whole.size())
    return "the text in pieces gave " + std::to_string(pieces.size()) + " notes, whole " +
           std::to_string(whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (pieces[i].first != whole[i].first)
      return Differs("address in pieces", pieces[i].first, whole[i].first);
    if (pieces[i].second != whole[i].second)
      return Differs("note in pieces of " + whole[i].first, pieces[i].second, whole[i].second);
  }
  return {};
}

}  // namespace

std::string CheckComments(std::string_view input) {
  if (auto problems = PiecesProblems(input); !problems.empty()) return problems;
  const std::string path = FreshFolder("comments") + "/page.html";
  if (!test::TryWriteBytes(path, input)) return "cannot write the page";
  State fromFile;
  LoadComments(fromFile, path);
  if (fromFile.status != kStatusLoadingCommentComplete)
    return "status is " + Quoted(fromFile.status);
  State fromText;
  LoadCommentsFromText(fromText, input);
  if (fromText.comments.Size() != fromFile.comments.Size())
    return "the file and its text gave different comments";
  const auto urls = CandidateUrls(input);
  std::vector<std::string> stored;
  for (const auto& url : urls) {
    const auto a = fromFile.comments.Find(url), b = fromText.comments.Find(url);
    if (a != b) return "the file and its text disagree on " + Quoted(url);
    if (a) stored.push_back(url);
  }
  if (auto problems = CommentsTableProblems(fromFile, input, stored); !problems.empty())
    return problems;
  return CommentRoundTripProblems(input);
}

}  // namespace marlgate::fuzz
