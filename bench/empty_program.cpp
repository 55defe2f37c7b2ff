// A program that does nothing: the baseline for the process time of linetrail.
int main() {
    return 0;
}
