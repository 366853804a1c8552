## Installer downloads run off the request loop. An automatic check whose installer arrives slowly (the service holds its second half until {tmp}/release-NAME exists) is answered when the download ends, with the installer's path; meanwhile a hover on an open file is answered at once. The same holds for a download request, queued behind the check's download.
#service python3 {dir}/update_service.py --dir {tmp} --checks slow
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#env CORVANE_UPDATE_URL={url}
#env CORVANE_UPDATE_CA_FILE={ca}
#env CORVANE_UPDATE_VERIFYING_KEY={vkey}
#env CORVANE_UPDATE_SIGNING_KEY={skey}
#grep "Download|Verified|check for updates|Ignored" {tmp}/s.log
#log {tmp}/hits.log
#ls {tmp}/updates
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/hover/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/updates"}}
{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas","languageId":"pascal","version":1,"text":"unit Docs;\ninterface\nconst\n  Limit = 7;\nimplementation\nend.\n"}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":3,"character":3}}}
#wait 3
{"jsonrpc":"2.0","id":5,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"{url}/slow/Other.exe","fileName":"Other.exe","fileSize":{size},"checksum":"{sha}"},"updatesDir":"{tmp}/updates"}}
{"jsonrpc":"2.0","id":6,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/hover/Docs.pas"},"position":{"line":3,"character":3}}}
#wait 4
#write {tmp}/release-Setup.exe b""
#wait 5
#write {tmp}/release-Other.exe b""
#wait 6
{"jsonrpc":"2.0","id":7,"method":"shutdown"}
#wait 7
{"jsonrpc":"2.0","method":"exit"}
