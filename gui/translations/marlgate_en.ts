<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>Marlgate</name>
    <message>
        <source>Bookmarkデータを取得先を選択します</source>
        <translation>Chooses where the bookmarks are read from</translation>
    </message>
    <message>
        <source>チェックを反転させます</source>
        <translation>Inverts every tick</translation>
    </message>
    <message>
        <source>チェックされているツリーのデータを変換します</source>
        <translation>The ticked folders of the tree are converted</translation>
    </message>
    <message>
        <source>HTMLへの変換形式を指定します</source>
        <translation>Chooses how the bookmarks are written as HTML</translation>
    </message>
    <message>
        <source>変換結果をClipBoardにコピーします</source>
        <translation>Copies the result to the clipboard</translation>
    </message>
    <message>
        <source>変換結果を指定したHTMLファイルにコピーします</source>
        <translation>Writes the result into the chosen HTML file</translation>
    </message>
    <message>
        <source>変換結果を指定したフォルダに展開します</source>
        <translation>Writes the result as pages into the chosen folder</translation>
    </message>
    <message>
        <source>変更先のファイルを指定します</source>
        <translation>Chooses the file to write into</translation>
    </message>
    <message>
        <source>展開先のフォルダを指定します</source>
        <translation>Chooses the folder to write the pages into</translation>
    </message>
    <message>
        <source>コンバートを開始します</source>
        <translation>Starts the conversion</translation>
    </message>
    <message>
        <source>ヘルプHTMLファイルを表示します</source>
        <translation>Shows the help page</translation>
    </message>
    <message>
        <source>Version情報を表示します</source>
        <translation>Shows the version information</translation>
    </message>
    <message>
        <source>Marlgateを終了します</source>
        <translation>Quits Marlgate</translation>
    </message>
    <message>
        <source>Marlgateは既に起動しています。</source>
        <translation>Marlgate is already running.</translation>
    </message>
    <message>
        <source>ﾌｫﾙﾀﾞを選択してください</source>
        <translation>Please select a folder</translation>
    </message>
</context>
</TS>
