## Update checks against a loopback HTTPS service: a manual check reports both updates (four-part versions, normalised URLs, lower-case checksums) and writes the minor update's notes page with a table and a strikethrough, but downloads nothing; an automatic check with auto-download fetches and verifies the installer (no temporary file stays); a third check reuses it, and so does a manual one; a folder that cannot be created gives both paths null. Then downloads: a present installer is not fetched again; a short body, a 404 page, a body longer than announced, a wrong checksum, a file name leaving the folder and a file URL fail with their texts and leave no installer.
#service python3 {dir}/update_service.py --dir {tmp} --checks offer,offer,offer,offer,offer
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#env CORVANE_UPDATE_URL={url}
#env CORVANE_UPDATE_CA_FILE={ca}
#env CORVANE_UPDATE_VERIFYING_KEY={vkey}
#env CORVANE_UPDATE_SIGNING_KEY={skey}
#grep "update|Download|Verified|checksum" {tmp}/s.log
#log {tmp}/hits.log
#ls {tmp}/updates
#grep "DOCTYPE|<title|<div|</div|<h1|<table|<td|<th>|del>|contents" {tmp}/updates/ReleaseNotes.html
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"clientInfo":{"name":"RAD \"Studio\"\u0001","version":"37.0"},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/update/check","params":{"mode":1,"autoDownload":true,"updatesDir":"{tmp}/updates"}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/updates"}}
#wait 3
{"jsonrpc":"2.0","id":4,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/updates"}}
#wait 4
{"jsonrpc":"2.0","id":40,"method":"halvik/update/check","params":{"mode":1,"autoDownload":true,"updatesDir":"{tmp}/updates"}}
{"jsonrpc":"2.0","id":41,"method":"halvik/update/check","params":{"mode":1,"autoDownload":true,"updatesDir":"{tmp}/updates/Setup.exe/below"}}
#wait 6
{"jsonrpc":"2.0","id":5,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"{url}/files/Setup.exe","fileName":"Setup.exe","fileSize":{size},"checksum":"{sha}"},"updatesDir":"{tmp}/updates","workDoneToken":"t1"}}
{"jsonrpc":"2.0","id":10,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"{url}/files/evil","fileName":"../evil","fileSize":{size},"checksum":"{sha}"},"updatesDir":"{tmp}/updates"}}
{"jsonrpc":"2.0","id":6,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"{url}/short/Short.exe","fileName":"Short.exe","fileSize":{size},"checksum":"{sha}"},"updatesDir":"{tmp}/updates"}}
{"jsonrpc":"2.0","id":60,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"{url}/missing/Gone.exe","fileName":"Gone.exe","fileSize":{size},"checksum":"{sha}"},"updatesDir":"{tmp}/updates"}}
{"jsonrpc":"2.0","id":7,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"{url}/long/Long.exe","fileName":"Long.exe","fileSize":{size},"checksum":"{sha}"},"updatesDir":"{tmp}/updates"}}
{"jsonrpc":"2.0","id":8,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"{url}/files/Sum.exe","fileName":"Sum.exe","fileSize":{size},"checksum":"00{sha}"},"updatesDir":"{tmp}/updates"}}
{"jsonrpc":"2.0","id":9,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"{url}/files/Sum.exe","fileName":"Sum.exe","fileSize":{size},"checksum":"0000000000000000000000000000000000000000000000000000000000000000"},"updatesDir":"{tmp}/updates"}}
{"jsonrpc":"2.0","id":11,"method":"halvik/update/download","params":{"update":{"version":"1.2.0.0","releaseDate":"2026-03-01","downloadUrl":"file:///etc/hostname","fileName":"Local.exe","fileSize":{size},"checksum":"{sha}"},"updatesDir":"{tmp}/updates"}}
#wait 14
{"jsonrpc":"2.0","id":12,"method":"shutdown"}
#wait 15
{"jsonrpc":"2.0","method":"exit"}
