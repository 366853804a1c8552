## The type hierarchy on a loaded project (utf-8 columns). Requests in order:
## id 3: prepare on the class name TBaz: one item of kind 5 whose data is a string
## id 4: its supertypes: the ancestor, then the interfaces in declared order
## id 5: prepare on the override TBaz.Bar
## id 6: its supertypes: the overridden TFoo.Bar first, then the interfaces' Bar
## id 7: prepare on whitespace: nothing
## id 8: an item whose data is a number: nothing, without a log line
## id 9: an item without data: nothing
## id 10: an item whose data does not decode: nothing, after the error line
## id 11: prepare on the forward declaration of a class that names itself as ancestor: the full declaration
## id 12: its supertypes: nothing
## id 13: subtypes of TBaz: its direct descendants, by name without regard to case
## id 14: subtypes of TFoo.Bar: its override
## id 15: subtypes of an item whose data is a number: nothing
#args lsp --log-level INFO --log-file {tmp}/s.log
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#grep Failed {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/hierarchy/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/prepareTypeHierarchy","params":{"textDocument":{"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas"},"position":{"line":7,"character":3}}}
{"jsonrpc":"2.0","id":4,"method":"typeHierarchy/supertypes","params":{"item":{"name":"TBaz","kind":5,"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas","range":{"start":{"line":7,"character":2},"end":{"line":9,"character":6}},"selectionRange":{"start":{"line":7,"character":2},"end":{"line":7,"character":6}},"data":"App:Kinds|Kinds.TBaz"}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/prepareTypeHierarchy","params":{"textDocument":{"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas"},"position":{"line":8,"character":15}}}
{"jsonrpc":"2.0","id":6,"method":"typeHierarchy/supertypes","params":{"item":{"name":"Bar","kind":6,"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas","range":{"start":{"line":8,"character":4},"end":{"line":8,"character":18}},"selectionRange":{"start":{"line":8,"character":14},"end":{"line":8,"character":17}},"data":"App:Kinds|Kinds.TBaz.Bar"}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/prepareTypeHierarchy","params":{"textDocument":{"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas"},"position":{"line":7,"character":0}}}
{"jsonrpc":"2.0","id":8,"method":"typeHierarchy/supertypes","params":{"item":{"name":"TBaz","kind":5,"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas","range":{"start":{"line":7,"character":2},"end":{"line":9,"character":6}},"selectionRange":{"start":{"line":7,"character":2},"end":{"line":7,"character":6}},"data":5}}}
{"jsonrpc":"2.0","id":9,"method":"typeHierarchy/supertypes","params":{"item":{"name":"TBaz","kind":5,"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas","range":{"start":{"line":7,"character":2},"end":{"line":9,"character":6}},"selectionRange":{"start":{"line":7,"character":2},"end":{"line":7,"character":6}}}}}
{"jsonrpc":"2.0","id":10,"method":"typeHierarchy/supertypes","params":{"item":{"name":"TBaz","kind":5,"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas","range":{"start":{"line":7,"character":2},"end":{"line":9,"character":6}},"selectionRange":{"start":{"line":7,"character":2},"end":{"line":7,"character":6}},"data":"NoSuchProject:Kinds|Kinds.TBaz"}}}
{"jsonrpc":"2.0","id":11,"method":"textDocument/prepareTypeHierarchy","params":{"textDocument":{"uri":"file://{dir}/fixtures/hierarchy/Broken.pas"},"position":{"line":5,"character":2}}}
{"jsonrpc":"2.0","id":12,"method":"typeHierarchy/supertypes","params":{"item":{"name":"TSelf","kind":5,"uri":"file://{dir}/fixtures/hierarchy/Broken.pas","range":{"start":{"line":6,"character":2},"end":{"line":7,"character":6}},"selectionRange":{"start":{"line":6,"character":2},"end":{"line":6,"character":7}},"data":"App:Broken|Broken.TSelf"}}}
{"jsonrpc":"2.0","id":13,"method":"typeHierarchy/subtypes","params":{"item":{"name":"TBaz","kind":5,"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas","range":{"start":{"line":7,"character":2},"end":{"line":9,"character":6}},"selectionRange":{"start":{"line":7,"character":2},"end":{"line":7,"character":6}},"data":"App:Kinds|Kinds.TBaz"}}}
{"jsonrpc":"2.0","id":14,"method":"typeHierarchy/subtypes","params":{"item":{"name":"TBaz","kind":5,"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas","range":{"start":{"line":7,"character":2},"end":{"line":9,"character":6}},"selectionRange":{"start":{"line":7,"character":2},"end":{"line":7,"character":6}},"data":"App:Base|Base.TFoo.Bar"}}}
{"jsonrpc":"2.0","id":15,"method":"typeHierarchy/subtypes","params":{"item":{"name":"TBaz","kind":5,"uri":"file://{dir}/fixtures/hierarchy/Kinds.pas","range":{"start":{"line":7,"character":2},"end":{"line":9,"character":6}},"selectionRange":{"start":{"line":7,"character":2},"end":{"line":7,"character":6}},"data":5}}}
#wait 15
{"jsonrpc": "2.0", "id": 16, "method": "shutdown"}
#wait 16
{"jsonrpc":"2.0","method":"exit"}
