## Project-group notifications: a group opening whose main-source document differs from disk puts that text in the database and opens the file, a member whose URI names no file is skipped, the active project is found by its main source; didChangeProjectGroup changes nothing; didCloseProjectGroup empties the open files and keeps the active project (a file of no project then opens in it); didChangeActiveProject finds a project file (in any letter case) and makes it active; a URI of no project file (another project's main source, or no project at all) clears the active project, so workspace symbols answer [] (id 2) and a loose file opens in no project, while one that names no file (a WARN) changes nothing (id 3 finds Greet in Lib again).
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#copy {dir}/fixtures/group {tmp}/g
#grep " (WARN .*|ERROR .*|DEBUG (Text of .*|Open files: .*|\[Project.*|Some\(.*|None|Active project changed: .*))$" {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","method":"halvik/workspace/didOpenProjectGroup","params":{"projectGroup":{"uri":"file://{tmp}/g/All.groupproj","name":"All","projects":[{"uri":"file://{tmp}/g/App/App.dproj","name":"App","applicationType":"Application","frameworkType":"VCL","mainSource":"file://{tmp}/g/App/App.dpr","configurations":["Debug"],"platforms":["Win32"],"currentConfig":"Debug","currentPlatform":"Win32","mainSourceDocument":{"uri":"file://{tmp}/g/App/App.dpr","languageId":"pascal","version":1,"text":"program App;\nbegin\nend.\n"},"activeConfiguration":{"name":"Debug","platform":"Win32","properties":{"DCC_Define":"DEBUG"}}},{"uri":"file://{tmp}/g/Lib/Lib.dproj","name":"Lib","applicationType":"Application","frameworkType":null,"mainSource":"file://{tmp}/g/Lib/Lib.dpk","configurations":["Release"],"platforms":["Win64"],"currentConfig":"Release","currentPlatform":"Win64"},{"uri":"file://{tmp}/g/Bad.dproj","name":"Bad","applicationType":"Application","frameworkType":null,"mainSource":"untitled:Lib.dpk","configurations":["Debug"],"platforms":["Win32"],"currentConfig":"Debug","currentPlatform":"Win32"}],"dependencies":[]},"activeProject":{"uri":"file://{tmp}/g/Lib/Lib.dpk"}}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeProjectGroup","params":{"added":[{"uri":"file://{tmp}/g/App/App.dproj","name":"App","applicationType":"Application","frameworkType":"VCL","mainSource":"file://{tmp}/g/App/App.dpr","configurations":["Debug"],"platforms":["Win32"],"currentConfig":"Debug","currentPlatform":"Win32","mainSourceDocument":{"uri":"file://{tmp}/g/App/App.dpr","languageId":"pascal","version":1,"text":"program App;\nbegin\nend.\n"},"activeConfiguration":{"name":"Debug","platform":"Win32","properties":{"DCC_Define":"DEBUG"}}}],"removed":[{"uri":"file://{tmp}/g/Lib/Lib.dproj"}]}}
{"jsonrpc":"2.0","method":"halvik/workspace/didCloseProjectGroup","params":{"projectGroup":{"uri":"file://{tmp}/g/All.groupproj"}}}
{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file://{tmp}/g/Loose.pas","languageId":"pascal","version":1,"text":"unit Loose;"}}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{"project":{"uri":"file://{tmp}/g/App/App.dproj"}}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{"project":{"uri":"file://{tmp}/g/App/App.dpr"}}}
{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file://{tmp}/g/Other.pas","languageId":"pascal","version":1,"text":"unit Other;"}}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{"project":{"uri":"file://{tmp}/g/lib/LIB.dproj"}}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{"project":{"uri":"file://{tmp}/g/Nowhere.dproj"}}}
{"jsonrpc":"2.0","id":2,"method":"workspace/symbol","params":{"query":"Greet"}}
#wait 2
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{"project":{"uri":"file://{tmp}/g/Lib/Lib.dproj"}}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{"project":{"uri":"untitled:x"}}}
{"jsonrpc":"2.0","id":3,"method":"workspace/symbol","params":{"query":"Greet"}}
#wait 3
{"jsonrpc":"2.0","id":4,"method":"shutdown"}
#wait 4
{"jsonrpc":"2.0","method":"exit"}
