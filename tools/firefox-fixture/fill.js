// Fills the running browser's bookmarks: nested folders, non-ASCII titles,
// "&" and markup characters in titles and addresses, separators (one ending
// a folder), http and https, a place: query, a bookmarklet, one address in
// two folders, two folders of one name, an empty folder, an untitled
// bookmark, positions out of insertion order, a tag and a keyword.
const B = PlacesUtils.bookmarks;
const folder = (title, children) => ({type: B.TYPE_FOLDER, title, children});
const link = (title, url) => ({title, url});
const separator = () => ({type: B.TYPE_SEPARATOR});
await B.insertTree({guid: B.menuGuid, children: [
  folder("Reise & Küche", [
    link("Café Zürich — Speisekarte", "https://example.org/caf%C3%A9?lang=de&menu=1"),
    separator(),
    folder("日本語のフォルダ", [
      link("東京の天気", "http://weather.example.jp/tokyo"),
      link("Tom & Jerry <Classic> \"Cartoons\" 'quoted'", "http://tv.example.com/show?a=1&b=2"),
    ]),
    folder("Empty", []),
  ]),
  link("Most Visited", "place:sort=8&maxResults=10"),
  link("Bookmarklet", "javascript:(function(){alert(\"a<b>&'c'\");})()"),
  separator(),
  folder("Misc", [link("Plain http", "http://plain.example.net/")]),
  folder("Misc", [link("Plain http again", "http://plain.example.net/"),
                  link("", "https://untitled.example.net/")]),
]});
await B.insertTree({guid: B.toolbarGuid, children: [
  link("Toolbar https", "https://toolbar.example.com/"),
  folder("Toolbar folder", [link("Nested on toolbar", "https://nested.example.com/x?y=1&z=2"),
                            separator()]),
]});
await B.insertTree({guid: B.unfiledGuid, children: [
  link("Other one", "https://other.example.org/"),
  folder("Other folder", [link("Other nested", "http://other.example.org/nested")]),
]});
await B.insertTree({guid: B.mobileGuid, children: [link("Phone", "https://mobile.example.org/")]});
await B.insert({parentGuid: B.menuGuid, index: 0, title: "Inserted first",
                url: "https://first.example.org/"});
const moved = await B.insert({parentGuid: B.unfiledGuid, title: "Moved to toolbar",
                              url: "https://moved.example.org/"});
await B.update({guid: moved.guid, parentGuid: B.toolbarGuid, index: 0});
PlacesUtils.tagging.tagURI(Services.io.newURI("https://toolbar.example.com/"), ["tagged"]);
await PlacesUtils.keywords.insert({keyword: "kw", url: "https://other.example.org/"});
resolve("filled");
