## halvik/workspace/load over the fixture group (two projects, a package, an include folder, a .props import): the group's record with activeProject the first; a project alone; a project whose OutputFilename names it; capital DPROJ; then the failures, each naming its file: two uris, a program source, a file that is not UTF-8, a folder, a URI that names no file, a group whose members fail, a mistyped path and a project file that is not XML; last a project whose main source is missing loads, with a failure that names that file.
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#copy {dir}/fixtures/group {tmp}/g
#copy {tmp}/g/Lib/Lib.dproj {tmp}/g/Lib/UPPER.DPROJ
#copy {tmp}/g/Include {tmp}/g/Folder.dproj
#write {tmp}/g/Latin.dproj b'<Project><PropertyGroup><MainSource>Caf\xe9.dpr</MainSource></PropertyGroup></Project>'
#write {tmp}/g/Broken.dproj b'<Project>\n  <PropertyGroup>\n'
#write {tmp}/g/NoMain.dproj b'<Project><PropertyGroup><MainSource>NoMain.dpr</MainSource></PropertyGroup></Project>'
#write {tmp}/g/Bad.groupproj b'<Project><ItemGroup><Projects Include="Missing\\Missing.dproj"/><Projects Include="App\\App.dproj"/><Projects Include="App\\App.dpr"/><Projects Include="Folder.dproj"/></ItemGroup></Project>'
#grep " (WARN .*|DEBUG (apply_project_group: .*|Some\(.*|None|Platform .*))$" {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/All.groupproj"]}}
{"jsonrpc":"2.0","id":3,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/App/App.dproj"]}}
{"jsonrpc":"2.0","id":4,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/Single/Renamed.dproj"]}}
{"jsonrpc":"2.0","id":5,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/Lib/UPPER.DPROJ"]}}
{"jsonrpc":"2.0","id":6,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/App/App.dproj","file://{tmp}/g/Lib/Lib.dproj"]}}
{"jsonrpc":"2.0","id":7,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/App/App.dpr"]}}
{"jsonrpc":"2.0","id":8,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/Latin.dproj"]}}
{"jsonrpc":"2.0","id":9,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/Folder.dproj"]}}
{"jsonrpc":"2.0","id":10,"method":"halvik/workspace/load","params":{"uris":["untitled:Untitled-1.dproj"]}}
{"jsonrpc":"2.0","id":11,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/Bad.groupproj"]}}
{"jsonrpc":"2.0","id":12,"method":"halvik/workspace/load","params":{}}
{"jsonrpc":"2.0","id":13,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/App/Typo.dproj"]}}
{"jsonrpc":"2.0","id":14,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/Broken.dproj"]}}
{"jsonrpc":"2.0","id":15,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/NoMain.dproj"]}}
{"jsonrpc":"2.0","id":16,"method":"shutdown"}
#wait 16
{"jsonrpc":"2.0","method":"exit"}
