// Stands in for chrome.exe / msedge.exe on the browser-access tests' wine prefix: only its file version is read.
int main() { return 0; }
