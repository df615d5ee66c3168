// Bookmarks added while the browser runs: they sit in the write-ahead log
// until the browser checkpoints it.
const B = PlacesUtils.bookmarks;
await B.insertTree({guid: B.toolbarGuid, children: [
  {type: B.TYPE_FOLDER, title: "Added while running", children: [
    {title: "Live one", url: "https://live.example.org/one"},
    {title: "Live & two", url: "https://live.example.org/two?a=1&b=2"},
  ]},
]});
resolve("added");
