#!/usr/bin/perl
# Makes the tables inside an option's text (such as the formats of --format) real tables in a
# manual page that help2man made from a program's --help: help2man runs their rows together.
# Usage: man-tables.pl PROGRAM PAGE.1   (rewrites PAGE.1; PROGRAM is run with --help, in UTF-8)
use strict;
use warnings;
use utf8;
use open qw(:std :encoding(UTF-8));

@ARGV == 2 or die "usage: man-tables.pl PROGRAM PAGE\n";
my ($program, $file) = @ARGV;
my @help = `"$program" --help`;
$? == 0 or die "$program --help failed\n";
chomp @help;

# A table: two rows or more, indented four or more, a name, two spaces or more, its text; a row's
# text goes on in lines indented to where it starts.
my @tables;
for (my $i = 0; $i < @help; ++$i) {
    my @rows;
    my $indent;
    while ($i < @help && $help[$i] =~ /^( {4,})([^\s-]\S*)( {2,})(\S.*)$/
           && (!defined $indent || length($1) == $indent)) {
        $indent = length($1);
        my ($name, $column, $text) = ($2, length($1 . $2 . $3), $4);
        my @lines = ($help[$i]);
        ++$i;
        while ($i < @help && $help[$i] =~ /^ {$column}(\S.*)$/) {
            $text .= " $1";
            push @lines, $help[$i++];
        }
        push @rows, {name => $name, text => $text, lines => \@lines};
    }
    push @tables, \@rows if @rows >= 2;
}

sub plain { # a line as it reads, roff's escapes and the spacing left out
    my ($line) = @_;
    $line =~ s/\\f[BIRP]|\\[\/,&]//g;
    $line =~ s/\\-/-/g;
    $line =~ s/\s+/ /g;
    $line =~ s/^ | $//g;
    return $line;
}

sub roff { # a cell's text for roff
    my ($text) = @_;
    $text =~ s/\\/\\e/g;
    $text =~ s/-/\\-/g;
    $text =~ s/^([.'])/\\&$1/;
    return $text;
}

open(my $in, "<", $file) or die "$file: $!\n";
my @page = <$in>;
close $in;
chomp @page;
for my $rows (@tables) {
    my @want = map { plain($_) } map { @{$_->{lines}} } @$rows;
    my ($start, $end);
    for my $at (0 .. $#page) {
        next unless plain($page[$at]) eq $want[0];
        my ($k, $j) = (0, $at);
        while ($j < @page && $k < @want) {
            if ($page[$j] =~ /^\.(TP|PP|IP|br)\b/) { ++$j; next; }
            last unless plain($page[$j]) eq $want[$k];
            ++$k;
            ++$j;
        }
        if ($k == @want) { ($start, $end) = ($at, $j - 1); last; }
    }
    defined $start or die "the table that starts '$want[0]' is not in the page as help2man made it\n";
    my @table = (".RS", ".TS", "tab(^);", "lB lx.");
    for my $row (@$rows) {
        die "a '^' in the table that starts '$want[0]'\n" if "$row->{name}$row->{text}" =~ /\^/;
        push @table, roff($row->{name}) . "^T{", roff($row->{text}), "T}";
    }
    push @table, ".TE", ".RE";
    splice @page, $start, $end - $start + 1, @table;
}
# man runs tbl for a page that asks for it on its first line.
unshift @page, "'\\\" t" if @tables;
open(my $out, ">", "$file.new") or die "$file.new: $!\n";
print $out "$_\n" for @page;
close $out or die "$file.new: $!\n";
rename "$file.new", $file or die "$file: $!\n";
