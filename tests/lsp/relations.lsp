## Subtypes and implementations in a group of an application (App, whose search path holds the package's folder and a library folder no project names) and a package (Pkg: TBase with its virtual Run, and TDerived, which overrides it); the answers do not depend on the file asked from or the active project. Requests in order:
## with App active:
## id 3: prepare on TBase in the package's unit: the item of the package's own analysis (data Pkg:UBase)
## id 4: its subtypes: TDerived, found in the application's analysis of the same unit
## id 5: implementations of TBase.Run asked in the package's unit: the method and its override
## with Pkg active:
## id 6: subtypes of the application's item of TBase (data App:UBase): TDerived, in the package's analysis
## id 7: implementations of TBase.Run asked in the application's unit: the method and its override
## id 8: prepare on TSynEdit in the library's unit, a file of no project (data Pkg:SynEdit, which Pkg does not find)
## id 9: its subtypes: TSynMemo, from the application, which reaches the library
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/relations/Relations.groupproj"]}}
#wait 2
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{"project":{"uri":"file://{dir}/fixtures/relations/App/App.dproj"}}}
{"jsonrpc":"2.0","id":3,"method":"textDocument/prepareTypeHierarchy","params":{"textDocument":{"uri":"file://{dir}/fixtures/relations/Pkg/UBase.pas"},"position":{"line":5,"character":3}}}
{"jsonrpc":"2.0","id":4,"method":"typeHierarchy/subtypes","params":{"item":{"name":"TBase","kind":5,"uri":"file://{dir}/fixtures/relations/Pkg/UBase.pas","range":{"start":{"line":5,"character":2},"end":{"line":5,"character":7}},"selectionRange":{"start":{"line":5,"character":2},"end":{"line":5,"character":7}},"data":"Pkg:UBase|UBase.TBase"}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/relations/Pkg/UBase.pas"},"position":{"line":6,"character":15}}}
#wait 5
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{"project":{"uri":"file://{dir}/fixtures/relations/Pkg/Pkg.dproj"}}}
{"jsonrpc":"2.0","id":6,"method":"typeHierarchy/subtypes","params":{"item":{"name":"TBase","kind":5,"uri":"file://{dir}/fixtures/relations/Pkg/UBase.pas","range":{"start":{"line":5,"character":2},"end":{"line":5,"character":7}},"selectionRange":{"start":{"line":5,"character":2},"end":{"line":5,"character":7}},"data":"App:UBase|UBase.TBase"}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/relations/App/Main.pas"},"position":{"line":15,"character":8}}}
{"jsonrpc":"2.0","id":8,"method":"textDocument/prepareTypeHierarchy","params":{"textDocument":{"uri":"file://{dir}/fixtures/relations/Syn/SynEdit.pas"},"position":{"line":5,"character":3}}}
{"jsonrpc":"2.0","id":9,"method":"typeHierarchy/subtypes","params":{"item":{"name":"TSynEdit","kind":5,"uri":"file://{dir}/fixtures/relations/Syn/SynEdit.pas","range":{"start":{"line":5,"character":2},"end":{"line":5,"character":7}},"selectionRange":{"start":{"line":5,"character":2},"end":{"line":5,"character":7}},"data":"Pkg:SynEdit|SynEdit.TSynEdit"}}}
#wait 9
{"jsonrpc": "2.0", "id": 10, "method": "shutdown"}
#wait 10
{"jsonrpc":"2.0","method":"exit"}
