## Paths of a group differ from the disk in letter case, as JVCL's do: the group file is named in other letters, its members name "D29\..." while the folder is "d29", a main source and a package's "in" path differ at file and folder level, a search path names "Run" for "run". Every member loads, the answer names each file as the disk spells it (so a client can compare them with its buffers' URIs), an active project is found by its file in any letter case, and definition reaches the unit on the search path and workspace symbols the package's unit named by its "in" path.
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#copy {dir}/fixtures/lettercase {tmp}/j
#grep " (WARN .*|ERROR .*|DEBUG (\[Project.*|Some\(.*|None|Active project changed: .*))$" {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/j/PACKAGES/d29%20packages.GROUPPROJ"]}}
#wait 2
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{"project":{"uri":"file://{tmp}/j/packages/D29/JVAPP.DPROJ"}}}
{"jsonrpc":"2.0","id":3,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{tmp}/j/packages/d29/JvApp.dpr"},"position":{"line":6,"character":3}}}
#wait 3
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{"project":{"uri":"file://{tmp}/j/packages/d29/JvCore.dproj"}}}
{"jsonrpc":"2.0","id":4,"method":"workspace/symbol","params":{"query":"Hello"}}
#wait 4
{"jsonrpc":"2.0","id":5,"method":"shutdown"}
#wait 5
{"jsonrpc":"2.0","method":"exit"}
