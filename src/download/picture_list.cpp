// The picture list; implemented with the foundation work.
