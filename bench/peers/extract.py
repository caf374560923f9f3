#!/usr/bin/python3
"""What a user would write in Python without pelko: the standard library only, one token, then
upload, extraction and deletion per file on a pool of 30 threads, results written as one JSON
array.

Usage: CLIENT_ID=... CLIENT_SECRET=... extract.py ENDPOINT EXTRACTOR FILE... > out.json
The credentials default to the local emulator's test-id / test-secret and come from the
environment, so the secret never shows on a command line. Exit status 0 only when every file was
extracted; every uploaded document is deleted again, also after a failed extraction.
"""

import concurrent.futures
import json
import os
import sys
import urllib.parse
import urllib.request

EXTRACT_TYPE = "application/vnd.kavlen.resultformats.extractdata+json"


def call(method, url, token=None, body=None, headers=None):
    request = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request) as response:
        return response.read()


def fetch_token(endpoint):
    form = urllib.parse.urlencode({
        "client_id": os.environ.get("CLIENT_ID", "test-id"),
        "client_secret": os.environ.get("CLIENT_SECRET", "test-secret"),
        "grant_type": "client_credentials",
    }).encode()
    return json.loads(call("POST", endpoint + "/oauth/token", body=form))["access_token"]


def extract_one(endpoint, token, extractor, path):
    with open(path, "rb") as f:
        content = f.read()
    created = json.loads(call("POST", endpoint + "/documents", token, content))
    document = endpoint + "/documents/" + created["id"]
    try:
        result = json.loads(call("POST", document + "/extract/" + extractor, token,
                                 headers={"Accept": EXTRACT_TYPE}))
    finally:
        try:
            call("DELETE", document, token)
        except OSError:
            pass  # a document left behind only takes a slot; the result stands
    return {"filename": path.replace("/", "\\"), "field_results": result["field_results"],
            "document": result["document"]}


def main():
    endpoint, extractor, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    token = fetch_token(endpoint)
    with concurrent.futures.ThreadPoolExecutor(max_workers=30) as pool:
        futures = [pool.submit(extract_one, endpoint, token, extractor, f) for f in files]
        results = [f.result() for f in concurrent.futures.as_completed(futures)]
    json.dump(results, sys.stdout, indent=2)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
