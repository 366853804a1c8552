## Hover on a loaded project (utf-8 columns). Requests in order:
## id 3: a documented method at its implementation heading: the code block, the rule and the Markdown
## id 4: a documented type: a link to the cross-referenced method; the command:x link stays text
## id 5: a constant: its value
## id 6: an unclosed summary: the code block only
## id 7: an undocumented type: the code block only
## id 8: a keyword: null
## id 9: whitespace: null
## id 10: a comment: null
## id 11: inside an unterminated comment at the end: null
## id 12: line 100000: null
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/hover/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":29,"character":18}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":7,"character":3}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":35,"character":13}}}
{"jsonrpc":"2.0","id":6,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":31,"character":6}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":32,"character":6}}}
{"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":33,"character":2}}}
{"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":35,"character":0}}}
{"jsonrpc":"2.0","id":10,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":34,"character":6}}}
{"jsonrpc":"2.0","id":11,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":39,"character":5}}}
{"jsonrpc":"2.0","id":12,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":100000,"character":0}}}
#wait 12
{"jsonrpc": "2.0", "id": 13, "method": "shutdown"}
#wait 13
{"jsonrpc":"2.0","method":"exit"}
