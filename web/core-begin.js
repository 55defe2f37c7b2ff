// The core's module factory, wrapped in a function whose text is the whole of it, so
// the page can start a worker from that text (linetrailCore() returns the factory).
function linetrailCore() {
