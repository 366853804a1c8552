## A client's text with a leading byte-order mark (U+FEFF), in utf-16 columns: the mark is no Pascal text,
## and the client's columns of line 0 count it (one unit). Shapes.pas on disk has no mark. Requests in order:
## id 3: hover at the unit's name (line 0, after the mark): unit Shapes
## id 4: hover at TFoo on line 0 (mark, then a two-byte letter before it): the type
## id 5: definition from Client of TFoo: line 0, character 33 (32 without the mark)
## id 6: workspace symbol TFoo: the same place
## then didChange of the whole text with the mark, declaring TNew before TFoo on line 0:
## id 7: definition from Client of TFoo: line 0, character 52
## id 8: hover at the mark itself (line 0, character 0): null, the mark is nothing
## id 9: the outline: unit Shapes at character 6, the types of line 0 after the mark
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/mark/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file://{dir}/fixtures/mark/Shapes.pas","languageId":"pascal","version":1,"text":"\ufeffunit Shapes; interface type {\u00fc} TFoo = class end;\n  TBar = record end;\nimplementation\nend.\n"}}}
{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/mark/Shapes.pas"},"position":{"line":0,"character":8}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/mark/Shapes.pas"},"position":{"line":0,"character":34}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/mark/Client.pas"},"position":{"line":4,"character":5}}}
{"jsonrpc":"2.0","id":6,"method":"workspace/symbol","params":{"query":"TFoo"}}
#wait 6
{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file://{dir}/fixtures/mark/Shapes.pas","version":2},"contentChanges":[{"text":"\ufeffunit Shapes; interface type TNew = record end; {\u00fc} TFoo = class end;\n  TBar = record end;\nimplementation\nend.\n"}]}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/mark/Client.pas"},"position":{"line":4,"character":5}}}
{"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/mark/Shapes.pas"},"position":{"line":0,"character":0}}}
{"jsonrpc":"2.0","id":9,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures/mark/Shapes.pas"}}}
#wait 9
{"jsonrpc":"2.0","id":10,"method":"shutdown"}
#wait 10
{"jsonrpc":"2.0","method":"exit"}
