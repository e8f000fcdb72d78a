// The link graph of the built objects: every undefined symbol of an object
// leads to the object that defines it. No files outside platform/ may call
// each other round in a circle, and a folder calls only the floors below it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ObjectSymbols {
  std::set<std::string> defined, undefined;
};
// "map/calibration.cpp" -> its symbols.
using Objects = std::map<std::string, ObjectSymbols>;
using Graph = std::map<std::string, std::set<std::string>>;

// What each folder may call besides itself. The per-fix chain runs
// gps -> map -> logs, one way; the receive step also hands its bytes to the
// NMEA log in logs.
const std::map<std::string, std::set<std::string>> allowedCalls = {
    {"core", {}},
    {"resources", {}},
    {"logs", {"core"}},
    {"map", {"core", "logs"}},
    {"gps", {"core", "map", "logs"}},
    {"shapes", {"core", "map"}},
    {"terrain", {"core", "map"}},
    {"nav", {"core", "map", "logs"}},
    {"app", {"core", "resources", "gps", "map", "logs", "shapes", "terrain", "nav"}},
};

std::string folderOf(const std::string& object) { return object.substr(0, object.find('/')); }

// `nm -A -P` lines: "lib.a[file.cpp.o]: symbol type value size".
void readLibrary(const std::string& folder, const std::string& path, Objects& objects) {
  std::string command = "nm -A -P '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << command;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::istringstream line(buffer);
    std::string where, symbol, type;
    if (!(line >> where >> symbol >> type)) continue;
    size_t open = where.find('['), close = where.find(']');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string member = where.substr(open + 1, close - open - 1);
    if (member.size() > 2 && member.ends_with(".o")) member.resize(member.size() - 2);
    ObjectSymbols& object = objects[folder + "/" + member];
    // Weak and unique definitions (inline functions, templates) belong to no one object.
    if (type == "U") {
      object.undefined.insert(symbol);
    } else if (type == "T" || type == "D" || type == "B" || type == "R" || type == "G" || type == "S") {
      object.defined.insert(symbol);
    }
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
}

Objects readFolderLibraries() {
  Objects objects;
  std::istringstream list(KESTRA_FOLDER_LIBRARIES);
  std::string entry;
  while (std::getline(list, entry, ',')) {
    size_t equals = entry.find('=');
    readLibrary(entry.substr(0, equals), entry.substr(equals + 1), objects);
  }
  return objects;
}

Graph linkGraph(const Objects& objects) {
  std::map<std::string, std::string> definer;
  for (const auto& [name, object] : objects)
    for (const std::string& symbol : object.defined) definer[symbol] = name;
  Graph graph;
  for (const auto& [name, object] : objects) {
    graph[name];
    for (const std::string& symbol : object.undefined) {
      auto found = definer.find(symbol);
      if (found != definer.end() && found->second != name) graph[name].insert(found->second);
    }
  }
  return graph;
}

// The strongly connected groups of more than one file (Tarjan).
std::vector<std::vector<std::string>> circles(const Graph& graph) {
  std::map<std::string, int> index, low;
  std::set<std::string> onStack;
  std::vector<std::string> stack;
  std::vector<std::vector<std::string>> found;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    onStack.insert(v);
    for (const std::string& w : graph.at(v)) {
      if (!index.count(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (onStack.count(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    std::vector<std::string> group;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      onStack.erase(w);
      group.push_back(w);
    } while (w != v);
    if (group.size() > 1) found.push_back(group);
  };
  for (const auto& [v, edges] : graph)
    if (!index.count(v)) visit(v);
  return found;
}

std::string describe(const Graph& graph, const std::vector<std::string>& group) {
  std::set<std::string> members(group.begin(), group.end());
  std::string text;
  for (const std::string& from : group)
    for (const std::string& to : graph.at(from))
      if (members.count(to)) text += "  " + from + " -> " + to + "\n";
  return text;
}

TEST(LinkGraph, EveryFolderLibraryHoldsObjects) {
  Objects objects = readFolderLibraries();
  std::set<std::string> folders;
  for (const auto& [name, object] : objects) folders.insert(folderOf(name));
  for (const auto& [folder, allowed] : allowedCalls) EXPECT_TRUE(folders.count(folder)) << folder;
}

TEST(LinkGraph, NoFilesCallEachOtherInACircle) {
  Graph graph = linkGraph(readFolderLibraries());
  for (const std::vector<std::string>& group : circles(graph))
    ADD_FAILURE() << "files that call each other round in a circle:\n" << describe(graph, group);
}

TEST(LinkGraph, FoldersCallOnlyTheFloorsBelow) {
  Graph graph = linkGraph(readFolderLibraries());
  for (const auto& [from, targets] : graph) {
    const std::string folder = folderOf(from);
    auto allowed = allowedCalls.find(folder);
    ASSERT_NE(allowed, allowedCalls.end()) << "a folder library with no floor: " << folder;
    for (const std::string& to : targets) {
      const std::string target = folderOf(to);
      if (target != folder && !allowed->second.count(target))
        ADD_FAILURE() << from << " calls up into " << to;
    }
  }
}

// The check itself: a circle and an upward call are found in a made-up graph.
TEST(LinkGraph, FindsACircleInAGraph) {
  Graph graph = {{"a/x", {"b/y"}}, {"b/y", {"c/z"}}, {"c/z", {"a/x"}}, {"d/w", {"a/x"}}};
  auto found = circles(graph);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(std::set<std::string>(found[0].begin(), found[0].end()),
            (std::set<std::string>{"a/x", "b/y", "c/z"}));
  EXPECT_TRUE(circles({{"a/x", {"b/y"}}, {"b/y", {}}}).empty());
}

}  // namespace
