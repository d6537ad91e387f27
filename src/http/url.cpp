// URL splitting; implemented with the HTTP client.
