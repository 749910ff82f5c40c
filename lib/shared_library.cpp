// The layers are linked into the shared library whole; this unit only anchors
// the target, so the library exists even while a layer has no exported calls.
