// The picture and font resources live in this library's resource object; the library needs one source of
// its own.
