## Updates travel over https only. A signed update whose installer address is plain http, or one that redirects to http, is still offered, but an automatic check with auto-download fetches nothing over http (no "GET http" hit) and reports no installer; a check redirected to http fails; download requests for such addresses fail with a clear text.
#service python3 {dir}/update_service.py --dir {tmp} --checks http,redirect,tohttp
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
{"jsonrpc":"2.0","id":2,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/updates"}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/updates"}}
#wait 3
{"jsonrpc":"2.0","id":4,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/updates"}}
#wait 4
{"jsonrpc":"2.0","id":5,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"{http_url}/files/Plain.exe","fileName":"Plain.exe","fileSize":{size},"checksum":"{sha}"},"updatesDir":"{tmp}/updates"}}
#wait 5
{"jsonrpc":"2.0","id":6,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"{url}/redirect/Moved.exe","fileName":"Moved.exe","fileSize":{size},"checksum":"{sha}"},"updatesDir":"{tmp}/updates"}}
#wait 6
{"jsonrpc":"2.0","id":7,"method":"shutdown"}
#wait 7
{"jsonrpc":"2.0","method":"exit"}
